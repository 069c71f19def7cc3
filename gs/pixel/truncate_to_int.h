#pragma once
// The one float-to-integer conversion of the pixel paths, as the processor's
// truncating conversion gives it, for the colour channels, the texel
// coordinates and (later) the 8-lane kernel alike.
#include <limits>

#include "common/types.h"

// Float to s32 toward zero: NaN and values outside the s32 range give
// -2147483648. Never a C++ cast of a value out of range.
constexpr s32 truncateToInt(float f) {
  if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<s32>(f);
  return std::numeric_limits<s32>::min();
}
