#include "platform/sequencer/settings/settings_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kernel/regular_file.h"

namespace brisola::sequencer {

namespace {

namespace fs = std::filesystem;

// How long a save waits for another writer's lock before it gives up and says so: a writer
// holds it only to rewrite a small file, far less than this even on a slow disk, and one that
// holds it longer (a program stopped, an editor that locks the file) would otherwise hold up
// the player's end, which writes what is left.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit
constexpr size_t kTemporarySuffix = 6;

std::atomic<RewriteHook> rewriteHook{nullptr};

void reached(RewriteStep step) {
  if (RewriteHook hook = rewriteHook.load()) hook(step);
}

std::string reasonOf(const std::string& what, int error) {
  return what + ": " + std::strerror(error) + ".";
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, for the error a close may report (a delayed write failing).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

SettingsBytes unreadable(std::string error) {
  SettingsBytes result;
  result.state = SettingsBytes::State::Unreadable;
  result.error = std::move(error);
  return result;
}

std::string tooLarge(const std::string& file) {
  return "The settings file " + file + " is larger than " +
         std::to_string(kMaxSettingsFileBytes / (1024 * 1024)) +
         " MB, more than any settings file holds.";
}

// What the path names once its symbolic links are followed: the file a rewrite replaces.
// A link to nothing names where its target would be.
std::optional<fs::path> linkTarget(const std::string& file, std::string& error) {
  fs::path path = file;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      error = reasonOf("Cannot read the settings file " + file, errno);
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::error_code failure;
    const fs::path target = fs::read_symlink(path, failure);
    if (failure) {
      error = reasonOf("Cannot read the settings file " + file, failure.value());
      return std::nullopt;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  error = reasonOf("Cannot read the settings file " + file, ELOOP);
  return std::nullopt;
}

// The advisory lock every writer of the file takes, on a lock file of its own beside it: the
// settings file itself is replaced by each save, so a lock on it would not outlive the save.
// Released when the descriptor closes, also when the process dies. The descriptor, or -1 with
// 'error'.
int takeLock(const std::string& file, std::string& error) {
  const fs::path named(file);
  const fs::path lockFile = named.parent_path() / ("." + named.filename().string() + ".lock");
  Descriptor lock(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0) {
    error = reasonOf("Cannot write the settings in " + named.parent_path().string(), errno);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return lock.release();
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error = reasonOf("Cannot lock the settings file " + file, errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "The settings file " + file + " has been held by another writer for over " +
              std::to_string(kLockWait.count()) + " s: it is left as it is.";
      return -1;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

std::string temporaryPrefix(const fs::path& target) {
  return "." + target.filename().string() + ".";
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix))
    return false;
  for (size_t at = prefix.size(); at < name.size(); ++at) {
    const char c = name[at];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Under the lock no other writer has a temporary file: any found was left by one that died.
void removeLeftovers(const fs::path& target) {
  DIR* folder = ::opendir(target.parent_path().c_str());
  if (folder == nullptr) return;
  const std::string prefix = temporaryPrefix(target);
  while (const dirent* entry = ::readdir(folder)) {
    if (isTemporaryName(entry->d_name, prefix)) ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

// A new file beside 'target', made with the mode a new file gets (the umask decides).
int makeTemporary(const fs::path& target, std::string& name) {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char noise[kTemporarySuffix] = {};
    if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
      for (size_t at = 0; at < sizeof noise; ++at)
        noise[at] = static_cast<unsigned char>((now >> (8 * at)) ^ ::getpid() ^ attempt);
    }
    std::string suffix;
    for (const unsigned char byte : noise) suffix += kLetters[byte % (sizeof kLetters - 1)];
    name = (target.parent_path() / (temporaryPrefix(target) + suffix)).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The user made it read-only (or it is not theirs to write). Root may write any file: one with
// no write permission for anyone was made read-only on purpose all the same.
bool isReadOnly(const struct stat& status, const fs::path& target) {
  if ((status.st_mode & 0222) == 0) return true;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EROFS || errno == EPERM);
}

// Only root may give a file away: for anyone else a new file stays theirs.
void keepOwner(int fd, const struct stat& status) {
  if (status.st_uid == ::geteuid() && status.st_gid == ::getegid()) return;
  if (::fchown(fd, status.st_uid, status.st_gid) == 0) return;
}

// Makes the renamed file's name durable: the folder's entry is on the disk too.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The threads of one process, which a lock on a file does not tell apart everywhere (POSIX
// locks, as flock becomes on NFS, are the process's).
std::mutex rewriteMutex;

}  // namespace

SettingsBytes readSettingsBytes(const std::string& file) {
  const kernel::RegularFile opened = kernel::RegularFile::open(file, kMaxSettingsFileBytes);
  if (!opened.isOpen()) {
    // None yet: the defaults. A file named as a folder on the way is told as the system says.
    if (opened.error() == ENOENT) return {};
    return unreadable(opened.refusalSentence({
        .folder = "The settings file " + file + " is a folder.",
        .notRegular = "The settings file " + file + " is not a regular file.",
        .tooLarge = tooLarge(file),
        .unreadable = "Cannot read the settings file " + file,
    }));
  }
  std::vector<uint8_t> bytes;
  bool over = false;
  if (!opened.readAll(kMaxSettingsFileBytes, bytes, over))
    return unreadable(reasonOf("Cannot read the settings file " + file, errno));
  if (over) return unreadable(tooLarge(file));
  SettingsBytes result;
  result.state = SettingsBytes::State::Read;
  result.bytes.assign(bytes.begin(), bytes.end());
  return result;
}

bool rewriteSettingsFile(const std::string& file,
                         const std::function<std::string(const std::string&)>& edit,
                         std::string& error) {
  if (file.empty()) {
    error = "There is no folder for the settings: neither XDG_CONFIG_HOME nor HOME is set.";
    return false;
  }
  std::lock_guard threads(rewriteMutex);
  std::error_code made;
  fs::create_directories(fs::path(file).parent_path(), made);
  const Descriptor lock(takeLock(file, error));
  if (lock.get() < 0) return false;
  reached(RewriteStep::Locked);

  const std::optional<fs::path> target = linkTarget(file, error);
  if (!target) return false;
  removeLeftovers(*target);
  const SettingsBytes old = readSettingsBytes(target->string());
  if (old.state == SettingsBytes::State::Unreadable) {
    // Its name in the sentence is the one the user knows, not the link's target.
    error = readSettingsBytes(file).error;
    if (error.empty()) error = old.error;
    error += " It is left as it is.";
    return false;
  }
  struct stat status {};
  const bool exists =
      old.state == SettingsBytes::State::Read && ::stat(target->c_str(), &status) == 0;
  if (exists && isReadOnly(status, *target)) {
    error = "The settings file " + file + " is read-only: it is left as it is.";
    return false;
  }
  const std::string contents = edit(old.bytes);
  if (exists && contents == old.bytes) return true;
  // Written, it would never be read again, nor written: the file stays as it is, still read.
  if (contents.size() > kMaxSettingsFileBytes) {
    error = "The settings file " + file + " would be larger than " +
            std::to_string(kMaxSettingsFileBytes / (1024 * 1024)) +
            " MB with this change: it is left as it is.";
    return false;
  }

  std::string temporary;
  Descriptor out(makeTemporary(*target, temporary));
  if (out.get() < 0) {
    error = reasonOf("Cannot write the settings in " + target->parent_path().string(), errno);
    return false;
  }
  reached(RewriteStep::TemporaryMade);
  int failure = 0;
  if (exists) {
    // The same owner (a save run as root keeps the user's file the user's) and the same mode.
    keepOwner(out.get(), status);
    if (::fchmod(out.get(), status.st_mode & 07777) != 0) failure = errno;
  }
  if (failure == 0 &&
      kernel::writeAll(out.get(), contents.data(), contents.size()) != contents.size())
    failure = errno;
  if (failure == 0) reached(RewriteStep::Written);
  if (failure == 0 && ::fsync(out.get()) != 0) failure = errno;
  if (failure == 0) reached(RewriteStep::Synced);
  if (out.close() != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target->c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    error = reasonOf("Cannot write the settings file " + file, failure);
    return false;
  }
  reached(RewriteStep::Renamed);
  syncFolder(target->parent_path());
  return true;
}

void setRewriteHook(RewriteHook hook) { rewriteHook.store(hook); }

}  // namespace brisola::sequencer
