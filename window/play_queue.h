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
  // Goes back to the first file; false (nothing moves) when it is current already.
  bool toFirst();
  // Where the current file stands in the queue.
  size_t position() const { return current_; }
  // Takes out the files from 'from' up to the current one, which stays current: they could
  // not be opened. One pass, however many they are.
  void removeFromUpToCurrent(size_t from);
  // Takes out the files from 'from' to the end, none of which could be opened; the one
  // before them, if any, is then current.
  void removeFrom(size_t from);

 private:
  std::vector<std::string> files_;
  size_t current_ = 0;
};

}  // namespace brisola::window
