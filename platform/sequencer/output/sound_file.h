#pragma once
// Internal to the sequencer library and its tests.
// A sound file that a render writes, through libsndfile: stereo at the engine's rate (Opus,
// which knows no such rate, at 48 kHz through a Resampler). WAV and FLAC hold 16-bit PCM,
// the samples the engine's float ones round to; Ogg Vorbis, Opus and MP3 are coded from the
// floats. Every write is checked: once one fails (a full disk, a file-size limit, a device
// that takes nothing) the file stops there and error() keeps the reason.
//
// What is left of a file that failed: WavPcm16 (the console tool's --wav) is cut back to its
// last whole frame with a header that counts what it holds, so that it plays as far as it
// came; of every other kind nothing is left, as of one discarded.
// One thread at a time (the one that renders).

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sequencer/device_types.h"
#include "platform/sequencer/output/resampler.h"

namespace brisola::sequencer {

class SoundFile {
 public:
  SoundFile() = default;
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Creates 'path' and writes what comes before the sound. False when it cannot: error() says
  // why, and nothing is left of a file it made (WavPcm16: an empty file).
  bool open(const std::string& path, SoundFileFormat format);
  // The title the file carries. Taken before the first write only, and never by WavPcm16.
  void setTitle(const std::string& title);
  void write(const float* left, const float* right, size_t frames);
  // WAV: the header counts what is written so far, so that the file plays as it stands.
  void flush();
  // Finishes the file; false when that fails (error() says why).
  bool close();
  // Closes the file and removes it: a render given up.
  void discard();
  bool isOpen() const { return file_ != nullptr; }
  // Empty while every write has succeeded; else a sentence naming the file and the reason.
  const std::string& error() const { return error_; }
  // The engine's frames taken so far.
  uint64_t framesWritten() const { return frames_; }

  // libsndfile's calls back into the file (see sf_open_virtual).
  struct Io;

 private:
  void fail(const std::string& reason);
  // The reason of libsndfile's last failure: the system's, when a write failed.
  std::string reasonOf(SNDFILE* file) const;
  void writeFloats(const float* interleaved, size_t frames);
  void remove();

  std::string path_;
  SoundFileFormat format_ = SoundFileFormat::WavPcm16;
  int fd_ = -1;
  bool regular_ = false;   // a file of its own (not a device): removed when it fails
  bool seekable_ = false;  // not a pipe
  int64_t sent_ = 0;       // a pipe: the bytes sent down it
  int64_t cursor_ = 0;     // a pipe: where libsndfile believes it writes
  SNDFILE* file_ = nullptr;
  int64_t dataOffset_ = 0;  // WavPcm16: where the sound starts
  uint64_t frames_ = 0;
  bool written_ = false;
  int ioError_ = 0;  // the errno of the first write that failed
  std::string error_;
  std::unique_ptr<Resampler> resampler_;
  std::vector<int16_t> pcm_;
  std::vector<float> floats_;
};

}  // namespace brisola::sequencer
