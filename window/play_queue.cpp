/*
 * Keeps a list of files and an index into it, 0 when the list is empty; moving changes only the
 * index, while removals also set it to fit the shortened list.
 */
#include "window/play_queue.h"

#include <cstddef>

namespace brisola::window {

void PlayQueue::replace(std::vector<std::string> files) {
  files_ = std::move(files);
  current_ = 0;
}

const std::string& PlayQueue::current() const {
  static const std::string none;
  return current_ < files_.size() ? files_[current_] : none;
}

bool PlayQueue::next() {
  if (!hasNext()) return false;
  ++current_;
  return true;
}

bool PlayQueue::previous() {
  if (!hasPrevious()) return false;
  --current_;
  return true;
}

void PlayQueue::removeFromUpToCurrent(size_t from) {
  if (from >= current_ || current_ > files_.size()) return;
  // The end of the range is exclusive, so the current file survives: with current_ 5 and from 2,
  // files 2 to 4 go and old file 5 lands at index 2.
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(from),
               files_.begin() + static_cast<std::ptrdiff_t>(current_));
  current_ = from;
}

void PlayQueue::removeFrom(size_t from) {
  if (from >= files_.size()) return;
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(from), files_.end());
  current_ = files_.empty() ? 0 : files_.size() - 1;
}

bool PlayQueue::toFirst() {
  if (files_.empty() || current_ == 0) return false;
  current_ = 0;
  return true;
}

}  // namespace brisola::window
