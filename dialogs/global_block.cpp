/*
 * Pairs allocation and locking with their release in reverse order; a zero handle marks an object
 * that owns nothing.
 */
#include "dialogs/global_block.h"

namespace brisola::dialogs {

std::optional<GlobalBlock> GlobalBlock::lock(size_t bytes) {
  const HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (handle == 0) return std::nullopt;
  void* address = GlobalLock(handle);
  if (address == nullptr) {
    GlobalFree(handle);
    return std::nullopt;
  }
  return GlobalBlock(handle, address);
}

GlobalBlock::GlobalBlock(GlobalBlock&& other) noexcept
    : handle_(other.handle_), address_(other.address_) {
  // The return in lock moves a temporary into the optional, and its destructor would otherwise
  // free the block.
  other.handle_ = 0;
  other.address_ = nullptr;
}

GlobalBlock::~GlobalBlock() {
  if (handle_ == 0) return;
  GlobalUnlock(handle_);
  GlobalFree(handle_);
}

}  // namespace brisola::dialogs
