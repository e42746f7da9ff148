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

bool PlayQueue::removeCurrent() {
  if (current_ >= files_.size()) return false;
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(current_));
  if (current_ < files_.size()) return true;
  current_ = files_.empty() ? 0 : files_.size() - 1;
  return false;
}

}  // namespace brisola::window
