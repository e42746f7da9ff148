#pragma once
// A global memory block held for one dialog call: allocated movable and zero-filled, locked
// for its address, and unlocked and freed when the call ends, also when an error ends it.
// UI thread only.

#include <cstddef>
#include <optional>

#include "platform/kernel/global_memory.h"

namespace brisola::dialogs {

class GlobalBlock {
 public:
  // The locked block, or nothing when it cannot be allocated or locked (a block that was
  // allocated is freed again).
  static std::optional<GlobalBlock> lock(size_t bytes);

  GlobalBlock(GlobalBlock&& other) noexcept;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  GlobalBlock& operator=(GlobalBlock&&) = delete;
  ~GlobalBlock();

  void* address() const { return address_; }

 private:
  GlobalBlock(HGLOBAL handle, void* address) : handle_(handle), address_(address) {}

  HGLOBAL handle_;
  void* address_;
};

}  // namespace brisola::dialogs
