// Which song titles pass for Unicode text as they stand, so that a title in another encoding
// is not shown to the desktop as if it were, and the decoding of those in another.

#include "platform/kernel/text_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brisola::kernel {
namespace {

TEST(TextCodec, OnlyWellFormedUtf8PassesForUnicodeText) {
  struct Row {
    const char* name;
    std::string text;
    bool utf8;
  };
  const Row rows[] = {
      {"plain ASCII", "Prelude in C", true},
      {"Japanese in UTF-8", "\xE9\x96\x8B\xE3\x81\x8F", true},
      {"a four-byte character", "\xF0\x9F\x8E\xB9", true},
      {"Latin-1", "Caf\xE9", false},
      {"Shift-JIS", "\x8A\x4A\x82\xAD", false},
      {"a sequence cut short", "\xE9\x96", false},
      {"a stray continuation byte", "a\x80z", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
  };
  for (const Row& row : rows) EXPECT_EQ(isUtf8(row.text), row.utf8) << row.name;
}

// Text that came without its encoding, decoded as the caller names it: whole or not at all.
TEST(TextCodec, DecodesANamedEncodingOnlyWhereAllOfItIsText) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* encoding;
    std::optional<std::string> text;
  };
  const Row rows[] = {
      {"Shift-JIS as Windows writes it", "\x83\x65\x83\x58\x83\x67", "CP932",
       "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
      {"a backslash and a tilde stay ASCII", "a\\b~", "CP932", "a\\b~"},
      {"a NEC circled digit", "\x87\x40", "CP932", "\xE2\x91\xA0"},
      {"a lead byte with nothing after it", "\x83\x65\x83", "CP932", std::nullopt},
      {"a lead byte before a control", "\x83\x0A", "CP932", std::nullopt},
      {"an encoding there is none of", "abc", "NO-SUCH-ENCODING", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(decodeText(row.bytes, row.encoding), row.text) << row.name;
  EXPECT_EQ(fromLatin1("Caf\xE9 \x80\xFF"), "Caf\xC3\xA9 \xC2\x80\xC3\xBF");
}

}  // namespace
}  // namespace brisola::kernel
