/*
 * Turns text or a wide integer into a narrower signed number, checking the range before the final
 * cast and throwing where the value does not fit.
 */
#include "platform/runtime/conversions.h"

#include <limits>

#include "platform/runtime/runtime_errors.h"

namespace brisola::runtime {

int32_t toLong(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) throw TypeMismatchError();
  // Accumulate in 64 bits and stop early, so that a long run of digits cannot wrap.
  constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  bool tooLarge = false;
  for (char c : text) {
    if (c < '0' || c > '9') throw TypeMismatchError();
    // Digits past the limit are still checked, so "99999999999x" is a type mismatch, not an
    // overflow.
    if (!tooLarge) {
      value = value * 10 + (c - '0');
      if (value > limit) tooLarge = true;
    }
  }
  // The limit is 2147483648, which only a minus sign makes valid: "-2147483648" passes and
  // "2147483648" overflows.
  if (tooLarge || (!negative && value == limit)) throw OverflowError();
  return static_cast<int32_t>(negative ? -value : value);
}

int16_t toInteger(int64_t value) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw OverflowError();
  return static_cast<int16_t>(value);
}

}  // namespace brisola::runtime
