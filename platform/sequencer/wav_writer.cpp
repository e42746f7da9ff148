/*
 * Turns float stereo into interleaved 16-bit samples behind a WAV header. open() writes the header
 * with a data size of zero, write() appends samples and counts their bytes, and flush() rewrites
 * the header from that count where the file can seek. close() flushes first, and the destructor
 * closes.
 */
#include "platform/sequencer/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/sequencer/song.h"

namespace brisola::sequencer {

namespace {
void put16(std::FILE* file, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  std::fwrite(bytes, 1, 2, file);
}

void put32(std::FILE* file, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  std::fwrite(bytes, 1, 4, file);
}

// Clamping first keeps loud samples from wrapping: 1.5 gives 32767, -1 gives -32767, and 0.5 gives
// 16384.
int16_t toPcm(float sample) {
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lround(scaled));
}
}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  dataBytes_ = 0;
  // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk, 8 before the
  // samples.
  writeHeader();
  // /dev/null and pipes cannot be rewound to fill in the sizes.
  seekable_ = std::ftell(file_) == 44;
  return true;
}

void WavWriter::writeHeader() {
  constexpr uint16_t kChannels = 2;
  constexpr uint16_t kBits = 16;
  // Capped so that 36 + data, the RIFF size, still fits in 32 bits.
  const uint32_t data = static_cast<uint32_t>(
      std::min<uint64_t>(dataBytes_, std::numeric_limits<uint32_t>::max() - 36));
  std::fwrite("RIFF", 1, 4, file_);
  put32(file_, 36 + data);
  std::fwrite("WAVEfmt ", 1, 8, file_);
  put32(file_, 16);
  put16(file_, 1);  // PCM
  put16(file_, kChannels);
  put32(file_, kSampleRate);
  put32(file_, kSampleRate * kChannels * kBits / 8);
  put16(file_, kChannels * kBits / 8);
  put16(file_, kBits);
  std::fwrite("data", 1, 4, file_);
  put32(file_, data);
}

void WavWriter::write(const float* left, const float* right, size_t frames) {
  if (!file_) return;
  buffer_.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    buffer_[2 * i] = toPcm(left[i]);
    buffer_[2 * i + 1] = toPcm(right[i]);
  }
  // The format is little-endian, like every machine this runs on.
  std::fwrite(buffer_.data(), sizeof(int16_t), buffer_.size(), file_);
  dataBytes_ += buffer_.size() * sizeof(int16_t);
}

void WavWriter::flush() {
  if (!file_) return;
  if (seekable_ && std::fseek(file_, 0, SEEK_SET) == 0) {
    writeHeader();
    // Back to the end, or the next write() would overwrite the first samples.
    std::fseek(file_, 0, SEEK_END);
  }
  std::fflush(file_);
}

void WavWriter::close() {
  if (!file_) return;
  flush();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace brisola::sequencer
