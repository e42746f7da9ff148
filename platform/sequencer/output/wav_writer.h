#pragma once
// Internal to the sequencer library and its tests.
// Writes 16-bit stereo PCM at the engine's sample rate to a WAV file; the header's sizes are
// filled in at every flush, so the file is complete between writes. Every write is checked:
// once one fails (a full disk, a file-size limit, a device that takes nothing) the writer
// stops, cuts the file back to its last whole frame, makes the header say what is on disk and
// keeps the reason in error(). One thread at a time (the one that renders offline).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisola::sequencer {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False when the file cannot be created or its header cannot be written; error() says why.
  bool open(const std::string& path);
  void write(const float* left, const float* right, size_t frames);
  // Fills in the sizes so far.
  void flush();
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // Empty while every write has succeeded; else a sentence naming the file and the reason.
  const std::string& error() const { return error_; }

 private:
  bool writeHeader();
  void fail(int error);
  void failWith(const std::string& reason);

  int fd_ = -1;
  std::string path_;
  bool seekable_ = false;
  uint64_t dataBytes_ = 0;
  std::string error_;
  std::vector<int16_t> buffer_;
};

}  // namespace brisola::sequencer
