#pragma once
// The texture wrap modes on eight lanes: wrapCoord (wrap_coord.h) of each
// signed 32-bit lane, the mode, size and bounds being the same for all lanes.
#include "gs/pixel/lanes.h"
#include "gs/pixel/wrap_coord.h"

// c wrapped lane by lane; every lane equals wrapCoord of that lane, crossed
// region bounds included (the upper bound wins, as max comes before min).
[[gnu::always_inline]] inline Lanes wrapCoordLanes(Lanes c, u32 mode, s32 size, u32 minBound, u32 maxBound) {
  // The bounds are compared as signed values, as the coordinate is.
  const Lanes lo = lanes::all(minBound);
  const Lanes hi = lanes::all(maxBound);
  const Lanes last = lanes::all(static_cast<u32>(size - 1));
  switch (mode) {
    case wrap_mode::kRepeat: return lanes::both(c, last);
    // size is at least 1, so raising to 0 first gives the scalar rule's result.
    case wrap_mode::kClamp: return _mm256_min_epi32(_mm256_max_epi32(c, lanes::none()), last);
    case wrap_mode::kRegionClamp: return _mm256_min_epi32(_mm256_max_epi32(c, lo), hi);
    default: return lanes::either(lanes::both(c, lo), hi);
  }
}
