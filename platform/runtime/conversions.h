#pragma once
// Text-to-number and narrowing conversions that raise the platform's run-time errors.

#include <cstdint>
#include <string_view>

namespace brisola::runtime {

// Decimal text to a 32-bit signed number. Blanks around the number and one leading sign are
// accepted. Anything else, the empty text included, raises TypeMismatchError; a number outside
// the 32-bit signed range raises OverflowError.
int32_t toLong(std::string_view text);

// Narrowing to 16 bits signed; a value outside the range raises OverflowError.
int16_t toInteger(int64_t value);

}  // namespace brisola::runtime
