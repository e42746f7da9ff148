/*
 * Decodes raw song bytes by falling through a fixed chain of encodings. A single text picks its
 * encoding alone, while a list moves on as a whole once one piece fails. A title is decoded as a
 * single text, with the file name to fall back on.
 */
#include "platform/sequencer/reader/song_text.h"

#include <optional>

#include "platform/kernel/blanks.h"
#include "platform/kernel/text_codec.h"
#include "platform/sequencer/reader/song_reader.h"

namespace brisola::sequencer {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string asUnicode(std::string_view bytes) {
  if (kernel::isUtf8(bytes)) {
    // The mark some editors put first is no part of the text.
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    return std::string(bytes);
  }
  if (std::optional<std::string> text = kernel::decodeText(bytes, "CP932")) return *text;
  return kernel::fromLatin1(bytes);
}

}  // namespace

std::string songText(std::string_view bytes) {
  const std::string text = asUnicode(bytes.substr(0, bytes.find('\0')));
  return std::string(kernel::trimmed(text, kernel::kBlanksAndLineEnds));
}

std::vector<std::string> songTexts(const std::vector<std::string>& pieces) {
  std::vector<std::string_view> cut;
  bool utf8 = true;
  for (const std::string& piece : pieces) {
    cut.push_back(std::string_view(piece).substr(0, piece.find('\0')));
    // One piece that is not UTF-8 rules it out for all, even for plain ASCII neighbours.
    utf8 = utf8 && kernel::isUtf8(cut.back());
  }
  std::vector<std::string> texts;
  if (utf8) {
    for (std::string_view piece : cut) {
      if (piece.starts_with(kUtf8Bom)) piece.remove_prefix(kUtf8Bom.size());
      texts.emplace_back(piece);
    }
    return texts;
  }
  for (std::string_view piece : cut) {
    std::optional<std::string> text = kernel::decodeText(piece, "CP932");
    // The short list marks the failure: if the third of five pieces fails, 2 texts stand against 5
    // cuts, so all five are read again as Latin-1.
    if (!text) break;
    texts.push_back(std::move(*text));
  }
  if (texts.size() == cut.size()) return texts;
  texts.clear();
  for (std::string_view piece : cut) texts.push_back(kernel::fromLatin1(piece));
  return texts;
}

std::string songTitle(const std::string& path) {
  std::string title = songText(readSongTitle(path));
  // A name of only blanks, or one starting with NUL, is empty by now too.
  if (!title.empty()) return title;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace brisola::sequencer
