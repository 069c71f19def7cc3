#pragma once
// The texture wrap modes on eight lanes: wrapCoord (wrap_coord.h) of each
// signed 32-bit lane, the mode, size and bounds being the same for all lanes.
#include "gs/pixel/lanes.h"
#include "gs/pixel/wrap_coord.h"

// c wrapped by REPEAT over a texture `size` texels across: c & (size - 1),
// size - 1 made as size + all ones (no trip through a general register).
[[gnu::always_inline]] inline Lanes wrapRepeatLanes(Lanes c, const s32& size) {
  return lanes::both(c, _mm256_add_epi32(lanes::broadcast(size), lanes::allOn()));
}

// c wrapped lane by lane; every lane equals wrapCoord of that lane, crossed
// region bounds included (the upper bound wins, as max comes before min).
// The size and bounds are read where they are stored (the primitive's
// fields), each broadcast by one load.
[[gnu::always_inline]] inline Lanes wrapCoordLanes(Lanes c, u32 mode, const s32& size, const u32& minBound,
                                                   const u32& maxBound) {
  // REPEAT first, as in the scalar form: the mode most textures use. The
  // bounds are compared as signed values, as the coordinate is.
  if (mode == wrap_mode::kRepeat) [[likely]] return wrapRepeatLanes(c, size);
  if (mode == wrap_mode::kClamp) {
    // size is at least 1, so raising to 0 first gives the scalar rule's result.
    return _mm256_min_epi32(_mm256_max_epi32(c, lanes::none()),
                            _mm256_add_epi32(lanes::broadcast(size), lanes::allOn()));
  }
  const Lanes lo = lanes::broadcast(minBound), hi = lanes::broadcast(maxBound);
  if (mode == wrap_mode::kRegionClamp) return _mm256_min_epi32(_mm256_max_epi32(c, lo), hi);
  return lanes::either(lanes::both(c, lo), hi);
}
