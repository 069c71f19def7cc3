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
#include <immintrin.h>

#include "common/types.h"

// [lo, hi) in every lane.
struct ByteRangeLanes {
  __m256i lo;
  __m256i hi;
};

namespace texture_feedback {

// Lane-wise unsigned a > b.
inline __m256i above(__m256i a, __m256i b) {
  return _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(a, b), b), _mm256_set1_epi32(-1));
}

// The lowest and highest of the eight lanes, in every lane.
inline __m256i lowest(__m256i v) {
  v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline __m256i highest(__m256i v) {
  v = _mm256_max_epu32(v, _mm256_permute2x128_si256(v, v, 1));
  v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
}

}  // namespace texture_feedback

// The bytes of the elements at `index` (unitBytes each: 4 for words, 2 for
// halfwords) of the lanes on in live, at least one: lo = the lowest
// index x unitBytes, hi = the highest index x unitBytes + unitBytes, unsigned.
inline ByteRangeLanes pixelBytesLanes(__m256i live, __m256i index, u32 unitBytes) {
  using namespace texture_feedback;
  const __m256i unit = _mm256_set1_epi32(static_cast<s32>(unitBytes));
  const __m256i first = _mm256_mullo_epi32(index, unit);
  // Lanes off: the largest value for the minimum, 0 for the maximum.
  const __m256i lo = lowest(_mm256_or_si256(first, _mm256_andnot_si256(live, _mm256_set1_epi32(-1))));
  const __m256i hi = highest(_mm256_and_si256(_mm256_add_epi32(first, unit), live));
  return {lo, hi};
}

inline ByteRangeLanes joinedLanes(const ByteRangeLanes& a, const ByteRangeLanes& b) {
  return {_mm256_min_epu32(a.lo, b.lo), _mm256_max_epu32(a.hi, b.hi)};
}

// True when a live lane's texel, the bytes offset .. offset + 3, meets
// [lo, hi): offset + 4 > lo and offset < hi.
inline bool texelsMeetLanes(__m256i live, __m256i offsets, const ByteRangeLanes& range) {
  using namespace texture_feedback;
  const __m256i end = _mm256_add_epi32(offsets, _mm256_set1_epi32(4));
  const __m256i meet = _mm256_and_si256(above(end, range.lo), above(range.hi, offsets));
  return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(meet, live))) != 0;
}
