#pragma once
// Internal to the sequencer library and its tests.
// Reading a small settings file whole, and rewriting it so that nothing in it is lost: a file
// that cannot be read is never written over; a symbolic link is followed and stays a link;
// the file's mode and owner are kept; a read-only file is left alone; the new contents go to
// a temporary file beside the old one, synced and renamed over it; and every rewrite, from
// any number of threads and processes, reads the file afresh under an advisory lock on a lock
// file beside it, so no writer's change is lost to another's older copy. Temporary files left
// by a writer killed mid-save are removed by the next save.
// Any thread but the audio thread; every call may wait on the disk.

#include <functional>
#include <string>

namespace brisola::sequencer {

struct SettingsBytes {
  enum class State { Absent, Read, Unreadable } state = State::Absent;
  std::string bytes;  // Read: the whole file
  std::string error;  // Unreadable: a sentence that names the file and says why
};

// A file larger than this is no settings file: it is refused whole, never read in part.
inline constexpr size_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

// The file's bytes; Unreadable for one that cannot be read, is no regular file (a folder, a
// FIFO, a device) or is larger than kMaxSettingsFileBytes. Never waits for a FIFO's writer.
SettingsBytes readSettingsBytes(const std::string& file);

// Replaces the file's contents with 'edit' of what it holds now (empty when it is absent).
// False, with a sentence for people in 'error', when it cannot be read, is read-only, its lock
// cannot be had, the edit would make it larger than kMaxSettingsFileBytes, or the write fails;
// the file is then as it was.
bool rewriteSettingsFile(const std::string& file,
                         const std::function<std::string(const std::string&)>& edit,
                         std::string& error);

// Test seam: the steps of a rewrite, each reported to the hook as it is reached.
enum class RewriteStep { Locked, TemporaryMade, Written, Synced, Renamed };
using RewriteHook = void (*)(RewriteStep);
void setRewriteHook(RewriteHook hook);

}  // namespace brisola::sequencer
