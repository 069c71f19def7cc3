#pragma once
// Texture wrap modes (CLAMP.WMS for columns, CLAMP.WMT for rows): how a texel
// coordinate of any value is brought back into the texture.
#include <algorithm>

#include "common/types.h"

namespace wrap_mode {
inline constexpr u32 kRepeat = 0;
inline constexpr u32 kClamp = 1;
inline constexpr u32 kRegionClamp = 2;  // clamp to MIN..MAX
inline constexpr u32 kRegionRepeat = 3;  // MIN masks the coordinate, MAX sets bits
}  // namespace wrap_mode

// c wrapped by `mode` over a texture `size` texels across (a power of two up
// to 1024), with the region bounds minBound, maxBound (MINU, MAXU or MINV,
// MAXV; 10 bits each). The result lies in 0..1023: the region modes may give
// values at or above `size`, and those are read as they are.
inline s32 wrapCoord(s32 c, u32 mode, s32 size, u32 minBound, u32 maxBound) {
  // The bounds are compared as signed values, as the coordinate is.
  const s32 lo = static_cast<s32>(minBound);
  const s32 hi = static_cast<s32>(maxBound);
  // REPEAT first, then CLAMP: the modes most textures use reach their rule
  // with the fewest branches.
  if (mode == wrap_mode::kRepeat) [[likely]] return c & (size - 1);  // two's complement: -1 is size - 1
  if (mode == wrap_mode::kClamp) return c > size - 1 ? size - 1 : std::max(c, 0);
  if (mode == wrap_mode::kRegionClamp) return std::min(std::max(c, lo), hi);  // lo above hi gives hi
  return (c & lo) | hi;
}
