#pragma once
// Writes a reply into the caller's buffer: NUL-terminated, never more than the buffer's length
// with the NUL, and nothing at all when the length is 0 or the reply does not fit.
// Any thread.

#include <cstdint>
#include <string_view>

namespace brisola::mci {

// Returns 0, or the error for a reply that does not fit (the buffer is then untouched). With
// no buffer (null or length 0) nothing is written and the reply is dropped without error.
uint32_t writeReply(std::string_view reply, char* buffer, uint32_t length);

}  // namespace brisola::mci
