#pragma once
// The font dialog's size conversions between points and logical heights at a resolution,
// both rounded half to even. Any thread.

#include <cstdint>

#include "platform/runtime/runtime_errors.h"

namespace brisola::dialogs {

// size ÷ (72 ÷ dpi): the positive cell height handed to the dialog. Raises
// DivisionByZeroError for dpi 0 and OverflowError when the height leaves 32 bits.
int32_t fontHeightFromSize(int16_t size, int32_t dpi);

// |(72 ÷ dpi) × height|: the size in points of a returned height. Raises DivisionByZeroError
// for dpi 0 and OverflowError when the size leaves 16 bits.
int16_t fontSizeFromHeight(int32_t height, int32_t dpi);

}  // namespace brisola::dialogs
