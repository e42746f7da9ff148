// Which song titles pass for Unicode text as they stand: a title in another encoding is not
// shown to the desktop as if it were.

#include "platform/kernel/text_codec.h"

#include <gtest/gtest.h>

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
  };
  for (const Row& row : rows) EXPECT_EQ(isUtf8(row.text), row.utf8) << row.name;
}

}  // namespace
}  // namespace brisola::kernel
