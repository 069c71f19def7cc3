#pragma once
// The texture wrap modes on eight lanes: wrapCoord (wrap_coord.h) of each
// signed 32-bit lane, the mode, size and bounds being the same for all lanes.
#include "gs/pixel/lanes.h"
#include "gs/pixel/wrap_coord.h"

// c wrapped lane by lane; every lane equals wrapCoord of that lane, crossed
// region bounds included (the upper bound wins, as max comes before min).
[[gnu::always_inline]] inline Lanes wrapCoordLanes(Lanes c, u32 mode, s32 size, u32 minBound, u32 maxBound) {
  // REPEAT first, as in the scalar form: the mode most textures use. The
  // bounds are compared as signed values, as the coordinate is.
  if (mode == wrap_mode::kRepeat) [[likely]] return lanes::both(c, lanes::all(static_cast<u32>(size - 1)));
  if (mode == wrap_mode::kClamp) {
    // size is at least 1, so raising to 0 first gives the scalar rule's result.
    return _mm256_min_epi32(_mm256_max_epi32(c, lanes::none()), lanes::all(static_cast<u32>(size - 1)));
  }
  if (mode == wrap_mode::kRegionClamp) return _mm256_min_epi32(_mm256_max_epi32(c, lanes::all(minBound)), lanes::all(maxBound));
  return lanes::either(lanes::both(c, lanes::all(minBound)), lanes::all(maxBound));
}
