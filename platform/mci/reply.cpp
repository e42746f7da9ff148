/*
 * Checks the size before copying, so a reply is never cut short.
 */
#include "platform/mci/reply.h"

#include <cstring>

#include "platform/mci/error_codes.h"

namespace brisola::mci {

uint32_t writeReply(std::string_view reply, char* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) return 0;
  // The NUL counts: "stopped" needs a length of 8.
  if (reply.size() + 1 > length) return err::kReplyTooSmall;
  std::memcpy(buffer, reply.data(), reply.size());
  buffer[reply.size()] = '\0';
  return 0;
}

}  // namespace brisola::mci
