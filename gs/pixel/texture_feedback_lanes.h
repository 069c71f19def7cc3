#pragma once
// The 8-pixel kernel's texture-feedback test. Eight pixels drawn at once give
// what drawing them one by one gives unless a texel of the group lies in
// memory that the group itself writes: a pixel drawn alone would read it after
// the stores of the pixels before it. The kernel gives such a group back to the
// scalar pipeline.
//
// The test is coarse and cheap: one byte range [lo, hi) from the lowest to the
// highest byte the live lanes may write (their frame elements, and with a depth
// test their depth elements, even when depth is not written, with whatever
// lies between), and each live lane's texel taken as the four bytes from its
// offset. Lanes off take no part, on either side.
#include "gs/pixel/lanes.h"

// [lo, hi) as lane candidates: the range runs from the lowest lo of the eight
// lanes to the highest hi.
struct ByteRangeLanes {
  Lanes lo;
  Lanes hi;
};

namespace texture_feedback {

// Lane-wise unsigned a > b.
[[gnu::always_inline]] inline Lanes above(Lanes a, Lanes b) { return lanes::notEqual(_mm256_max_epu32(a, b), b); }

// The lowest and highest of the eight lanes, in every lane.
[[gnu::always_inline]] inline Lanes lowest(Lanes v) {
  v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}
[[gnu::always_inline]] inline Lanes highest(Lanes v) {
  v = _mm256_max_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}

}  // namespace texture_feedback

// The bytes of the elements at `index` (unitBytes each: 4 for words, 2 for
// halfwords) of the lanes on in live, at least one: the range from the lowest
// index x unitBytes to the highest index x unitBytes + unitBytes, unsigned.
// The lowest and highest are taken once, by texelsMeetLanes, after any join.
[[gnu::always_inline]] inline ByteRangeLanes pixelBytesLanes(Lanes live, Lanes index, u32 unitBytes) {
  const Lanes unit = lanes::all(unitBytes);
  const Lanes first = _mm256_mullo_epi32(index, unit);
  // Lanes off: the largest value for the minimum, 0 for the maximum.
  return {lanes::select(live, first, lanes::allOn()), lanes::both(_mm256_add_epi32(first, unit), live)};
}

[[gnu::always_inline]] inline ByteRangeLanes joinedLanes(const ByteRangeLanes& a, const ByteRangeLanes& b) {
  return {_mm256_min_epu32(a.lo, b.lo), _mm256_max_epu32(a.hi, b.hi)};
}

// True when a live lane's texel, the bytes offset .. offset + 3, meets
// [lo, hi): offset + 4 > lo and offset < hi.
[[gnu::always_inline]] inline bool texelsMeetLanes(Lanes live, Lanes offsets, const ByteRangeLanes& range) {
  using namespace texture_feedback;
  constexpr u32 kTexelBytes = 4;
  const Lanes lo = lowest(range.lo), hi = highest(range.hi);
  const Lanes end = _mm256_add_epi32(offsets, lanes::all(kTexelBytes));
  return lanes::anyOn(lanes::both(lanes::both(above(end, lo), above(hi, offsets)), live));
}
