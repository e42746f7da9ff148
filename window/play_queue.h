#pragma once
// The files the window plays one after another: those given together on the command line,
// dropped together, chosen together in OPEN or handed over by a second launch. A single file
// is a queue of one, with nothing after it. Plain data; UI thread only.

#include <cstddef>
#include <string>
#include <vector>

namespace brisola::window {

class PlayQueue {
 public:
  // Starts over with these files, the first of them current.
  void replace(std::vector<std::string> files);

  bool empty() const { return files_.empty(); }
  // The current file; empty text when the queue is empty.
  const std::string& current() const;
  bool hasNext() const { return current_ + 1 < files_.size(); }
  bool hasPrevious() const { return current_ > 0 && current_ < files_.size(); }
  // Moves to the next or previous file; false (nothing moves) at either end.
  bool next();
  bool previous();
  // Takes the current file out (it could not be opened); the one after it becomes current.
  // False when none comes after it: the one before, if any, is then current.
  bool removeCurrent();

 private:
  std::vector<std::string> files_;
  size_t current_ = 0;
};

}  // namespace brisola::window
