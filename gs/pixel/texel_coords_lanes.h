#pragma once
// Texel coordinates on eight lanes: texelOfStq and texelOfUv (texel_coords.h)
// of each lane's S, T, Q or float U, V, lane by lane the same results.
#include "gs/pixel/lanes.h"

// The processor's truncating conversion gives -2147483648 for NaN and values
// outside the s32 range, as truncateToInt does.
[[gnu::always_inline]] inline Lanes truncateToIntLanes(__m256 f) { return _mm256_cvttps_epi32(f); }

// floorToInt of each lane: truncate, then add -1 (wrapping) where the integer,
// converted back, is above the value. A NaN compares false and keeps
// -2147483648; below -2^31 the truncation's -2147483648 wraps to 2147483647.
[[gnu::always_inline]] inline Lanes floorToIntLanes(__m256 f) {
  const Lanes t = truncateToIntLanes(f);
  const __m256 above = _mm256_cmp_ps(_mm256_cvtepi32_ps(t), f, _CMP_GT_OQ);
  return _mm256_add_epi32(t, _mm256_castps_si256(above));
}

struct TexelCoordLanes {
  Lanes u;
  Lanes v;
};

// q = 1 / Q by one correctly rounded 8-lane division (no reciprocal
// estimate), 1 where Q is +-0; then (S x q) x tw and (T x q) x th, each
// product rounded on its own.
[[gnu::always_inline]] inline TexelCoordLanes texelOfStqLanes(const float* S, const float* T, const float* Q, s32 tw,
                                                              s32 th) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 qs = _mm256_loadu_ps(Q);
  const __m256 zero = _mm256_cmp_ps(qs, _mm256_setzero_ps(), _CMP_EQ_OQ);
  const __m256 q = _mm256_blendv_ps(_mm256_div_ps(one, qs), one, zero);
  const __m256 s = _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(S), q), _mm256_set1_ps(static_cast<float>(tw)));
  const __m256 t = _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(T), q), _mm256_set1_ps(static_cast<float>(th)));
  return {floorToIntLanes(s), floorToIntLanes(t)};
}

// Float U, V (texels x 16) truncated first, then shifted arithmetically.
[[gnu::always_inline]] inline TexelCoordLanes texelOfUvLanes(const float* U, const float* V) {
  return {_mm256_srai_epi32(truncateToIntLanes(_mm256_loadu_ps(U)), 4),
          _mm256_srai_epi32(truncateToIntLanes(_mm256_loadu_ps(V)), 4)};
}
