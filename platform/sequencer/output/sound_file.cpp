/*
 * Turns a render's two float channels into one file through libsndfile, which reaches the
 * descriptor through the callbacks of Io. open() comes first, then setTitle() before any sound,
 * then write() as often as needed, then close() or discard(). write() sends a block one of three
 * ways: through the resampler, interleaved as floats, or rounded to 16 bits. The first error text
 * stops later writes, and ioError_ carries the system's reason from the callbacks to the methods
 * that report it.
 */
#include "platform/sequencer/output/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/kernel/regular_file.h"
#include "platform/sequencer/reader/song.h"
#include "platform/sequencer/sound_files.h"

namespace brisola::sequencer {

namespace {

constexpr int kChannels = 2;
constexpr uint64_t kPcmFrameBytes = kChannels * sizeof(int16_t);
// WavPcm16: the RIFF size field (36 + data) is 32 bits: the most whole frames it can hold.
constexpr uint64_t kMaxWavDataBytes = (UINT32_MAX - 36) / kPcmFrameBytes * kPcmFrameBytes;

int sndfileFormat(SoundFileFormat format) {
  switch (format) {
    case SoundFileFormat::WavPcm16:
      return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFileFormat::Wav:
      return SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    case SoundFileFormat::Flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case SoundFileFormat::OggVorbis:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileFormat::Opus:
      return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFileFormat::Mp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

bool resamples(SoundFileFormat format) { return format == SoundFileFormat::Opus; }

bool holdsPcm(SoundFileFormat format) {
  return format == SoundFileFormat::WavPcm16 || format == SoundFileFormat::Wav ||
         format == SoundFileFormat::Flac;
}

// Both open() and the probe for writable types take their settings from here, so a type is offered
// on the rate, channels and format it is opened with.
SF_INFO infoFor(SoundFileFormat format) {
  SF_INFO info{};
  info.samplerate = resamples(format) ? Resampler::kOutRate : kSampleRate;
  info.channels = kChannels;
  info.format = sndfileFormat(format);
  return info;
}

// Scaling by 32767 keeps both ends within 16 bits: 1.0 gives 32767, -1.0 gives -32767, and
// anything louder is clamped to these. Halves round away from zero, so 0.5 (16383.5) gives 16384.
int16_t toPcm(float sample) {
  const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<int16_t>(std::lround(scaled));
}

std::string lowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char of a non-ASCII name can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

// The file's descriptor under libsndfile: every write goes through here, so the first one the
// system refuses is known with its own reason, whatever the format does with it.
// A pipe cannot be rewound: there the sound goes on at its end, and what libsndfile rewrites
// of bytes already sent (a header's sizes) is dropped, as no reader could see it.
struct SoundFile::Io {
  static SoundFile& of(void* user) { return *static_cast<SoundFile*>(user); }
  static sf_count_t length(void* user) {
    SoundFile& file = of(user);
    if (!file.seekable_) return file.sent_;
    struct stat status {};
    return ::fstat(file.fd_, &status) == 0 ? status.st_size : -1;
  }
  // On a pipe only cursor_ moves, and never past what was sent: with 1000 bytes sent, a seek to 0
  // succeeds and one to 1001 returns -1.
  static sf_count_t seek(sf_count_t offset, int whence, void* user) {
    SoundFile& file = of(user);
    if (file.seekable_) return ::lseek(file.fd_, offset, whence);
    const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.cursor_ : file.sent_;
    if (from + offset < 0 || from + offset > file.sent_) return -1;
    file.cursor_ = from + offset;
    return file.cursor_;
  }
  static sf_count_t read(void* data, sf_count_t count, void* user) {
    SoundFile& file = of(user);
    if (!file.seekable_) return 0;
    const ssize_t got = ::read(file.fd_, data, static_cast<size_t>(count));
    return got < 0 ? 0 : got;
  }
  // On a pipe, the part of the block that lies before sent_ is skipped. With sent_ 1000 and
  // cursor_ 990, a block of 30 bytes drops 10, sends 20 and leaves both at 1020.
  static sf_count_t write(const void* data, sf_count_t count, void* user) {
    SoundFile& file = of(user);
    // After one failure nothing more goes out, so ioError_ keeps the first reason and no later
    // bytes land behind a gap.
    if (file.ioError_ != 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t wanted = static_cast<size_t>(count);
    if (!file.seekable_) {
      const size_t dropped = static_cast<size_t>(std::min<int64_t>(
          static_cast<int64_t>(wanted), std::max<int64_t>(0, file.sent_ - file.cursor_)));
      file.cursor_ += static_cast<int64_t>(dropped);
      bytes += dropped;
      wanted -= dropped;
    }
    const size_t written = kernel::writeAll(file.fd_, bytes, wanted);
    // EIO stands in when errno is 0, since a zero ioError_ would mean that nothing failed.
    if (written < wanted) file.ioError_ = errno != 0 ? errno : EIO;
    if (!file.seekable_) {
      file.cursor_ += static_cast<int64_t>(written);
      file.sent_ += static_cast<int64_t>(written);
    }
    // Dropped bytes count as written; otherwise libsndfile would take a header rewrite on a pipe
    // for a failure.
    return count - static_cast<sf_count_t>(wanted - written);
  }
  static sf_count_t tell(void* user) {
    SoundFile& file = of(user);
    return file.seekable_ ? ::lseek(file.fd_, 0, SEEK_CUR) : file.cursor_;
  }
};

SoundFile::~SoundFile() {
  if (file_ || fd_ >= 0) close();
}

bool SoundFile::open(const std::string& path, SoundFileFormat format) {
  if (file_ || fd_ >= 0) close();
  path_ = path;
  format_ = format;
  error_.clear();
  ioError_ = 0;
  frames_ = 0;
  written_ = false;
  resampler_.reset();
  // libsndfile's coders may read back what they wrote; the --wav file opens as it always has.
  const int access = format == SoundFileFormat::WavPcm16 ? O_WRONLY : O_RDWR;
  fd_ = ::open(path.c_str(), access | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    fail(std::strerror(errno));
    return false;
  }
  struct stat status {};
  regular_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  // A file just opened stands at 0, while lseek fails on a pipe.
  seekable_ = ::lseek(fd_, 0, SEEK_CUR) == 0;
  sent_ = cursor_ = 0;
  SF_VIRTUAL_IO io{&Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell};
  SF_INFO info = infoFor(format);
  // RF64 is told from a small file by rewriting the header at the end: a pipe takes plain WAV.
  if (format == SoundFileFormat::Wav && !seekable_)
    info.format = sndfileFormat(SoundFileFormat::WavPcm16);
  // libsndfile keeps 'this' for its callbacks, so the object must stay at its address while file_
  // is open.
  file_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
  // A refused header write can show in ioError_ alone, even where libsndfile returns a handle.
  if (!file_ || ioError_ != 0) {
    // With no handle to ask, a null one yields libsndfile's reason for the last failed open.
    const std::string reason = reasonOf(nullptr);
    if (file_) sf_close(file_);
    file_ = nullptr;
    // Not even the header fits: an empty file rather than part of one.
    if (format == SoundFileFormat::WavPcm16 && regular_ && ::ftruncate(fd_, 0) != 0) {
    }
    fail(reason);
    return false;
  }
  // Plain WAV while it is small enough; RF64 once it is not.
  if (format == SoundFileFormat::Wav && seekable_)
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  if (resamples(format)) resampler_ = std::make_unique<Resampler>();
  // fail() measures whole frames from here, so it is read before any sound is written.
  dataOffset_ = Io::tell(this);
  return true;
}

void SoundFile::setTitle(const std::string& title) {
  if (!file_ || written_ || title.empty() || format_ == SoundFileFormat::WavPcm16) return;
  // A WAV file's tags follow its sound, which down a pipe a reader would take for more sound.
  if (format_ == SoundFileFormat::Wav && !seekable_) return;
  sf_set_string(file_, SF_STR_TITLE, title.c_str());
}

// A system error takes precedence over libsndfile's text, which is trimmed to fit into a longer
// sentence: "System error : X." becomes "X".
std::string SoundFile::reasonOf(SNDFILE* file) const {
  if (ioError_ != 0) return std::strerror(ioError_);
  std::string reason = sf_strerror(file);
  // libsndfile's own words start with its name for them and end with a full stop.
  for (const char* prefix : {"System error : ", "Error : "}) {
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, std::strlen(prefix));
  }
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

// Keeps the first reason only, then closes the file in every case. WavPcm16 keeps its whole
// frames; the other formats go through remove(). Callers must not use file_ afterwards.
void SoundFile::fail(const std::string& reason) {
  if (error_.empty()) error_ = "cannot write " + path_ + ": " + reason;
  if (format_ != SoundFileFormat::WavPcm16) {
    remove();
    return;
  }
  if (!file_) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  // What reached the file ends at its last whole frame, and the header counts exactly that.
  if (regular_) {
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size > dataOffset_) {
      // If the sound starts at 44 and the file is 1050 bytes long, data is 1006, two bytes over a
      // whole frame, and the file is cut to 1048.
      const uint64_t data = static_cast<uint64_t>(size - dataOffset_);
      if (::ftruncate(fd_, dataOffset_ + static_cast<off_t>(data - data % kPcmFrameBytes)) != 0) {
        // A file that cannot be cut keeps a partial frame after those its header counts.
      }
    }
    // Io::write refuses everything while ioError_ is set, so without this reset sf_close could not
    // update the header.
    ioError_ = 0;  // the header is rewritten below what the limit allows
  }
  sf_close(file_);
  file_ = nullptr;
  ::close(fd_);
  fd_ = -1;
}

// sf_close comes before ::close because it may still write through fd_. Clearing regular_ keeps a
// second call from unlinking whatever has the name by then.
void SoundFile::remove() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (regular_) ::unlink(path_.c_str());
  regular_ = false;
}

void SoundFile::write(const float* left, const float* right, size_t frames) {
  if (!file_ || !error_.empty() || frames == 0) return;
  written_ = true;
  // Counts the engine's frames before they are converted or written, so a block that fails is
  // included and Opus is not counted at its own rate.
  frames_ += frames;
  if (resampler_) {
    floats_.clear();
    resampler_->process(left, right, frames, floats_);
    // The resampler may complete no frame from a short block; writeFloats() then does nothing.
    writeFloats(floats_.data(), floats_.size() / kChannels);
    return;
  }
  if (!holdsPcm(format_)) {
    floats_.resize(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
      floats_[2 * i] = left[i];
      floats_[2 * i + 1] = right[i];
    }
    writeFloats(floats_.data(), frames);
    return;
  }
  pcm_.resize(frames * kChannels);
  for (size_t i = 0; i < frames; ++i) {
    pcm_[2 * i] = toPcm(left[i]);
    pcm_[2 * i + 1] = toPcm(right[i]);
  }
  sf_count_t wanted = static_cast<sf_count_t>(frames);
  bool tooLong = false;
  if (format_ == SoundFileFormat::WavPcm16) {
    // frames_ already includes this block, hence the subtraction. The limit is 1073741814 frames:
    // with 1073741800 written, a block of 64 has room for 14. Those are written first and the
    // error follows. The std::min keeps the unsigned difference from wrapping.
    const uint64_t room =
        (kMaxWavDataBytes - std::min(kMaxWavDataBytes, (frames_ - frames) * kPcmFrameBytes)) /
        kPcmFrameBytes;
    if (room < frames) {
      wanted = static_cast<sf_count_t>(room);
      tooLong = true;
    }
  }
  if (sf_writef_short(file_, pcm_.data(), wanted) != wanted) {
    fail(reasonOf(file_));
  } else if (tooLong) {
    fail("a WAV file holds at most 4 GB of sound");
  }
}

void SoundFile::writeFloats(const float* interleaved, size_t frames) {
  if (frames == 0) return;
  const sf_count_t wanted = static_cast<sf_count_t>(frames);
  // ioError_ is checked as well as the count, because a coder can accept all frames and still have
  // had its output refused.
  if (sf_writef_float(file_, interleaved, wanted) != wanted || ioError_ != 0) fail(reasonOf(file_));
}

// Only the two WAV formats are updated here. Down a pipe the rewritten header lies before sent_,
// so Io::write drops it.
void SoundFile::flush() {
  if (!file_ || !error_.empty()) return;
  if (format_ != SoundFileFormat::WavPcm16 && format_ != SoundFileFormat::Wav) return;
  sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (ioError_ != 0) fail(reasonOf(file_));
}

// The order matters: the resampler's last frames need an open file_, and sf_close needs an open
// fd_ for what it still writes. With nothing open, it just reports whether an error is recorded.
bool SoundFile::close() {
  if (file_ && error_.empty() && resampler_) {
    floats_.clear();
    resampler_->finish(floats_);
    writeFloats(floats_.data(), floats_.size() / kChannels);
  }
  if (file_) {
    SNDFILE* file = file_;
    // Cleared before sf_close so that fail(), which closes file_ when it is set, cannot close the
    // same handle twice.
    file_ = nullptr;
    const int closed = sf_close(file);
    if (error_.empty() && (closed != 0 || ioError_ != 0)) {
      file_ = nullptr;
      fail(ioError_ != 0 ? std::strerror(ioError_) : sf_error_number(closed));
    }
  }
  if (fd_ >= 0) {
    const int fd = fd_;
    // Forgotten before ::close for the same reason: fail() would otherwise close the descriptor
    // again.
    fd_ = -1;
    if (::close(fd) != 0 && error_.empty()) {
      const int error = errno;
      fail(std::strerror(error));
    }
  }
  return error_.empty();
}

// close() leaves regular_ set, so calling this after a successful close() still deletes the file.
void SoundFile::discard() { remove(); }

namespace {

// Asks the libsndfile in use, since its coders depend on how it was built. WavPcm16 is not in the
// list, so the extension "wav" leads to Wav alone.
std::vector<SoundFileType> probeWritableTypes() {
  const SoundFileType all[] = {
      {SoundFileFormat::Flac, "FLAC", "flac"}, {SoundFileFormat::OggVorbis, "Ogg Vorbis", "ogg"},
      {SoundFileFormat::Opus, "Opus", "opus"}, {SoundFileFormat::Mp3, "MP3", "mp3"},
      {SoundFileFormat::Wav, "WAV", "wav"},
  };
  std::vector<SoundFileType> writable;
  for (const SoundFileType& type : all) {
    SF_INFO info = infoFor(type.format);
    if (sf_format_check(&info)) writable.push_back(type);
  }
  return writable;
}

}  // namespace

const std::vector<SoundFileType>& writableSoundFileTypes() {
  // Probed once, at the first call; the reference stays valid for the rest of the program.
  static const std::vector<SoundFileType> types = probeWritableTypes();
  return types;
}

// A known extension whose coder is unavailable gives nullopt, just like an unknown one.
std::optional<SoundFileFormat> soundFileFormatOf(const std::string& path) {
  const std::string extension = lowerExtension(path);
  for (const SoundFileType& type : writableSoundFileTypes()) {
    if (type.extension == extension) return type.format;
  }
  return std::nullopt;
}

std::string unknownSoundFileTypeReason(const std::string& path) {
  std::string kinds;
  const std::vector<SoundFileType>& types = writableSoundFileTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    // Three types read ".flac, .ogg or .wav": the last is joined by "or", those between by commas.
    if (i > 0) kinds += i + 1 == types.size() ? " or " : ", ";
    kinds += "." + types[i].extension;
  }
  const std::string extension = lowerExtension(path);
  return (extension.empty()
              ? "cannot tell the kind of sound file " + path + " without an extension"
              : "cannot write sound files of the kind ." + extension + " (" + path + ")") +
         ": name it " + kinds;
}

}  // namespace brisola::sequencer
