/*
 * Turns the bytes of a song's name event into display text in three steps: cut at the first NUL,
 * decode, then trim blanks. An empty outcome makes songTitle fall back to the file name.
 */
#include "platform/desktop/song_title.h"

#include <QStringDecoder>
#include <filesystem>

#include "platform/sequencer/reader/song_reader.h"

namespace brisola::desktop {

namespace {

std::string asUnicode(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
  // UTF-8 goes first because its strict byte patterns seldom fit Shift-JIS text, while Shift-JIS
  // would accept many UTF-8 bytes as wrong characters.
  for (const char* encoding : {"UTF-8", "Shift_JIS"}) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) continue;
    const QString text = decoder.decode(raw);
    if (!decoder.hasError()) return text.toStdString();
  }
  return QString::fromLatin1(raw).toStdString();
}

std::string trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  // Text of blanks alone gives npos here and is erased whole; the next search then also gives
  // npos, and npos + 1 wraps to 0, which is in range.
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);
  return text;
}

}  // namespace

std::string firstTrackName(const std::string& path) {
  std::string name = sequencer::readSongTitle(path);
  name.erase(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return trimmed(asUnicode(name));
}

std::string songTitle(const std::string& path) {
  std::string name = firstTrackName(path);
  if (!name.empty()) return name;
  return std::filesystem::path(path).filename().string();
}

}  // namespace brisola::desktop
