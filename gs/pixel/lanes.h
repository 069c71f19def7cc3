#pragma once
// Eight 32-bit lanes of one AVX2 vector: the 8-pixel kernel's form of every
// per-pixel value, lane i being the pixel in column x + i of its group. A lane
// mask holds all ones (on) or all zeros (off) in each lane.
#include <immintrin.h>

#include <bit>

#include "gs/gs_primitive.h"

using Lanes = __m256i;

namespace lanes {

inline constexpr int kCount = 8;

inline Lanes all(u32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline Lanes allOn() { return _mm256_set1_epi32(-1); }
inline Lanes none() { return _mm256_setzero_si256(); }
inline Lanes laneNumbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

// Lanes 0 to count - 1 on.
inline Lanes firstLanes(int count) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneNumbers()); }

// Bit i set when lane i of mask is on.
inline u32 bitsOf(Lanes mask) { return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask))); }
inline bool anyOn(Lanes mask) { return bitsOf(mask) != 0; }

inline Lanes both(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
inline Lanes either(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
// a without the bits of b.
inline Lanes without(Lanes a, Lanes b) { return _mm256_andnot_si256(b, a); }
inline Lanes equal(Lanes a, Lanes b) { return _mm256_cmpeq_epi32(a, b); }
inline Lanes notEqual(Lanes a, Lanes b) { return _mm256_xor_si256(equal(a, b), allOn()); }
// Signed compares.
inline Lanes greater(Lanes a, Lanes b) { return _mm256_cmpgt_epi32(a, b); }
inline Lanes notGreater(Lanes a, Lanes b) { return _mm256_xor_si256(greater(a, b), allOn()); }
// Per lane: on where mask is on, off elsewhere (the mask's lanes are whole).
inline Lanes select(Lanes mask, Lanes on, Lanes off) { return _mm256_blendv_epi8(off, on, mask); }

// The 32-bit values at base + Scale x index of the lanes on in mask; lanes off
// read nothing and hold 0. A gather is invisible to AddressSanitizer: every
// index must lie inside storage that the caller owns.
// With every lane on the gather takes no mask: the branch, which the
// processor predicts, lets the reads start before the mask is known.
template <int Scale>
[[gnu::always_inline]] inline Lanes gather(const void* base, Lanes index, Lanes mask) {
  const auto* ints = static_cast<const int*>(base);
  if (bitsOf(mask) == 0xFF) return _mm256_i32gather_epi32(ints, index, Scale);
  return _mm256_mask_i32gather_epi32(none(), ints, index, mask, Scale);
}

// The elements of columns x to x + 7 of a row half, by the rule of
// RowAddress::Half::at. A group inside one page's 64 columns loads its eight
// column offsets at once; a group across a page edge gathers them, each as the
// 32-bit value at its u16 offset (the swizzle tables' spare entries keep the
// read for column 63 of the last row inside them).
[[gnu::always_inline]] inline Lanes addresses(const RowAddress::Half& half, int x) {
  constexpr u32 kPageColumns = 64;
  const Lanes column = _mm256_add_epi32(all(static_cast<u32>(x)), laneNumbers());
  const u32 first = static_cast<u32>(x) % kPageColumns;
  Lanes offset;
  if (first <= kPageColumns - kCount) {
    offset = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(half.columns + first)));
  } else {
    const Lanes inPage = both(column, all(kPageColumns - 1));
    offset = both(_mm256_i32gather_epi32(reinterpret_cast<const int*>(half.columns), inPage, 2), all(0xFFFF));
  }
  const Lanes page = _mm256_mullo_epi32(_mm256_srli_epi32(column, 6), all(half.stride));
  return both(_mm256_add_epi32(_mm256_add_epi32(all(half.base), page), offset), all(half.mask));
}

// The lanes whose bits are set, lowest first: visit(i) for each. A whole
// group, the common case, goes without a loop.
template <typename Visit>
[[gnu::always_inline]] inline void forEachOn(u32 bits, Visit visit) {
  constexpr u32 kAll = (1u << kCount) - 1;
  if (bits == kAll) {
    for (int i = 0; i < kCount; ++i) visit(i);
    return;
  }
  for (; bits != 0; bits &= bits - 1) visit(std::countr_zero(bits));
}

}  // namespace lanes
