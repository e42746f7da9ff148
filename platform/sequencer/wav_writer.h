#pragma once
// Internal to the sequencer library and its tests.
// Writes 16-bit stereo PCM at the engine's sample rate to a WAV file; the header's sizes are
// filled in when the writer closes. The thread that renders offline (the UI thread) only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brisola::sequencer {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False when the file cannot be created.
  bool open(const std::string& path);
  void write(const float* left, const float* right, size_t frames);
  // Fills in the sizes so far, so that the file is complete between writes.
  void flush();
  void close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  void writeHeader();

  std::FILE* file_ = nullptr;
  bool seekable_ = false;
  uint64_t dataBytes_ = 0;
  std::vector<int16_t> buffer_;
};

}  // namespace brisola::sequencer
