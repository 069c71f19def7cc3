#pragma once
// Rounding up to a multiple of a step that stays the same over many calls
// (a streaming buffer's stride): a mask for a power of two, otherwise the
// quotient through a reciprocal computed once (Granlund and Montgomery's
// multiply-high, add and shifts, exact for every u64). A 64-bit division
// costs tens of cycles and, in a chain of offsets, delays every next one.
#include <bit>

#include "common/types.h"

class MultipleRounding {
public:
  // step 0 counts as 1.
  explicit constexpr MultipleRounding(u64 step = 1) : step_(step != 0 ? step : 1) {
    if (std::has_single_bit(step_)) return;
    shift_ = static_cast<u32>(std::bit_width(step_ - 1)) - 1;  // ceil(log2 step) - 1
    const u64 excess = (u64{2} << shift_) - step_;              // 2^ceil(log2 step) - step, below step
    reciprocal_ = static_cast<u64>((static_cast<unsigned __int128>(excess) << 64) / step_) + 1;
  }

  constexpr u64 step() const { return step_; }

  // The least multiple of the step at or above `value` (value + step - 1
  // must not pass 2^64 - 1).
  constexpr u64 roundUp(u64 value) const {
    const u64 n = value + step_ - 1;
    if (reciprocal_ == 0) return n & ~(step_ - 1);
    const u64 high = static_cast<u64>((static_cast<unsigned __int128>(reciprocal_) * n) >> 64);
    return ((((n - high) >> 1) + high) >> shift_) * step_;
  }

private:
  u64 step_;
  u64 reciprocal_ = 0;  // 0 for a power of two
  u32 shift_ = 0;
};
