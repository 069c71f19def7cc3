#pragma once
// The texture wrap modes on eight lanes: wrapCoord (wrap_coord.h) of each
// signed 32-bit lane, the mode, size and bounds being the same for all lanes.
#include <immintrin.h>

#include "gs/pixel/wrap_coord.h"

// c wrapped lane by lane; every lane equals wrapCoord of that lane, crossed
// region bounds included (the upper bound wins, as max comes before min).
inline __m256i wrapCoordLanes(__m256i c, u32 mode, s32 size, u32 minBound, u32 maxBound) {
  // The bounds are compared as signed values, as the coordinate is.
  const __m256i lo = _mm256_set1_epi32(static_cast<s32>(minBound));
  const __m256i hi = _mm256_set1_epi32(static_cast<s32>(maxBound));
  switch (mode) {
    case wrap_mode::kRepeat: return _mm256_and_si256(c, _mm256_set1_epi32(size - 1));
    case wrap_mode::kClamp:
      // size is at least 1, so raising to 0 first gives the scalar rule's result.
      return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(size - 1));
    case wrap_mode::kRegionClamp: return _mm256_min_epi32(_mm256_max_epi32(c, lo), hi);
    default: return _mm256_or_si256(_mm256_and_si256(c, lo), hi);
  }
}
