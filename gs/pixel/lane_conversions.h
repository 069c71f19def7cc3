#pragma once
// The conversions of span values into the pipeline's integers (span_conversions.h)
// on eight lanes: the same rules, lane by lane the same results.
#include "gs/pixel/lanes.h"
#include "gs/pixel/pixel_block.h"
#include "gs/pixel/span_conversions.h"

// A pixel's colour between the kernel's stages, as SourceColour per lane.
struct ColourLanes {
  Lanes R, G, B, A;
};

// trunc(v + 0.5f) clamped to 0..255. The truncating conversion gives
// -2147483648 for NaN and for sums outside the s32 range, which clamps to 0.
[[gnu::always_inline]] inline Lanes colourChannelLanes(const float* v) {
  const __m256 sum = _mm256_add_ps(_mm256_loadu_ps(v), _mm256_set1_ps(0.5f));
  const Lanes t = _mm256_cvttps_epi32(sum);
  return _mm256_min_epi32(_mm256_max_epi32(t, lanes::none()), lanes::constant<255>());
}

[[gnu::always_inline]] inline ColourLanes interpolatedColourLanes(const PixelBlock& b) {
  return {colourChannelLanes(b.R), colourChannelLanes(b.G), colourChannelLanes(b.B), colourChannelLanes(b.A)};
}

[[gnu::always_inline]] inline ColourLanes flatColourLanes(const GsVertex& flat) {
  return {lanes::all(flat.R), lanes::all(flat.G), lanes::all(flat.B), lanes::all(flat.A)};
}

// Depth: z clamped to 0 .. 2^32 - 256 (the maximum takes 0 over NaN: with a
// NaN operand it answers its second), rounded down, made an unsigned 32-bit
// integer without loss (biased by 2^31 into the s32 range, converted exactly,
// bit 31 flipped back), then limited to zmax.
[[gnu::always_inline]] inline Lanes depthValueLanes(const double* z, const u32& zmax) {
  constexpr double kBias = 2147483648.0;
  auto four = [](const double* p) {
    __m256d v = _mm256_max_pd(_mm256_loadu_pd(p), _mm256_setzero_pd());
    v = _mm256_floor_pd(_mm256_min_pd(v, _mm256_set1_pd(kSpanDepthLimit)));
    return _mm256_cvtpd_epi32(_mm256_sub_pd(v, _mm256_set1_pd(kBias)));
  };
  const Lanes biased = _mm256_set_m128i(four(z + 4), four(z));
  return _mm256_min_epu32(_mm256_xor_si256(biased, lanes::constant<0x80000000>()), lanes::broadcast(zmax));
}

// The fog coefficient: clamped to 0 .. 255 (NaN gives 0, as above), then
// truncated, with no 0.5 added.
[[gnu::always_inline]] inline Lanes fogFactorLanes(const float* fog) {
  const __m256 f = _mm256_max_ps(_mm256_loadu_ps(fog), _mm256_setzero_ps());
  return _mm256_cvttps_epi32(_mm256_min_ps(f, _mm256_set1_ps(kFogLimit)));
}
