#include "platform/desktop/song_title.h"

#include <QStringDecoder>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/sequencer/reader/riff.h"
#include "platform/sequencer/reader/smf_parser.h"

namespace brisola::desktop {

namespace {

// A track name sits at the start of its track: the head of the file is enough.
constexpr std::streamsize kHeadBytes = 1 << 20;

// Walks the track's events up to its end and returns the text of the first name meta event.
std::string trackNameBytes(std::span<const uint8_t> track) {
  using sequencer::detail::dataBytesFor;
  using sequencer::detail::readVarLen;
  const uint8_t* p = track.data();
  const uint8_t* const end = p + track.size();
  uint8_t running = 0;
  while (p != end) {
    uint32_t delta = 0;
    if (!readVarLen(p, end, delta) || p == end) return {};
    const uint8_t byte = *p;
    if (byte < 0xF0) {
      if (byte & 0x80) {
        running = byte;
        ++p;
      } else if (!running) {
        return {};
      }
      const int n = dataBytesFor(running);
      if (end - p < n) return {};
      p += n;
      continue;
    }
    if (byte != 0xFF && byte != 0xF0 && byte != 0xF7) return {};
    ++p;
    running = 0;
    uint8_t type = 0;
    if (byte == 0xFF) {
      if (p == end) return {};
      type = *p++;
    }
    uint32_t length = 0;
    if (!readVarLen(p, end, length) || length > static_cast<size_t>(end - p)) return {};
    if (byte == 0xFF && type == 0x03) return std::string(p, p + length);
    if (byte == 0xFF && type == 0x2F) return {};
    p += length;
  }
  return {};
}

std::string asUnicode(const std::string& bytes) {
  const QByteArray raw = QByteArray::fromStdString(bytes);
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
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);
  return text;
}

}  // namespace

std::string firstTrackName(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::vector<uint8_t> head(static_cast<size_t>(kHeadBytes));
  file.read(reinterpret_cast<char*>(head.data()), kHeadBytes);
  head.resize(static_cast<size_t>(file.gcount()));
  std::span<const uint8_t> smf(head);
  uint64_t offset = 0;
  if (sequencer::startsWithRiff(smf)) {
    const sequencer::RmidContents contents = sequencer::unwrapRmid(smf);
    if (contents.error.category != sequencer::ReadErrorCategory::None) return {};
    smf = contents.smf;
    offset = contents.offset;
  }
  sequencer::SmfLayout layout;
  if (sequencer::readLayout(smf, offset, layout).category != sequencer::ReadErrorCategory::None ||
      layout.tracks.empty()) {
    return {};
  }
  std::string name = trackNameBytes(layout.tracks.front().bytes);
  name.erase(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  return trimmed(asUnicode(name));
}

std::string songTitle(const std::string& path) {
  std::string name = firstTrackName(path);
  if (!name.empty()) return name;
  return std::filesystem::path(path).filename().string();
}

}  // namespace brisola::desktop
