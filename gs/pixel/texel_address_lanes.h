#pragma once
// Texel addresses on eight lanes: texel_address::address of each lane's
// wrapped u, v (0..1023), with the same page shapes and the same unsigned
// 32-bit arithmetic, so that every lane equals the scalar address.
#include <immintrin.h>

#include <bit>

#include "gs/pixel/texel_address.h"

namespace texel_address {

// Entries of a 16-bit table at eight indices. Eight indices that run on by
// one from lane 0 (a texture drawn texel for texel, as sprites often are) take
// one load; any others a gather, each entry read as the 32 bits at its own
// place and cut to 16 (the read of the last entry takes the spare entries
// after the tables).
inline __m256i entriesLanes(const u16* table, __m256i index) {
  const int first = _mm256_cvtsi256_si32(index);
  const __m256i run = _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(index, run)) == -1) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + first)));
  }
  const __m256i raw = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, sizeof(u16));
  return _mm256_and_si256(raw, _mm256_set1_epi32(0xFFFF));
}

template <typename Shape>
inline __m256i addressLanes(const u16* table, u32 tbp, u32 tbw, __m256i u, __m256i v) {
  constexpr int kUnitsLog2 = std::countr_zero(Shape::kUnitsPerBlock);
  const __m256i widthMask = _mm256_set1_epi32((1 << Shape::kWidthLog2) - 1);
  const __m256i heightMask = _mm256_set1_epi32((1 << Shape::kHeightLog2) - 1);
  const __m256i pagesPerRow = _mm256_set1_epi32(static_cast<s32>(Shape::pagesPerRow(tbw)));
  // Logical shifts, as the scalar form shifts u32 values.
  const __m256i page = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(v, Shape::kHeightLog2), pagesPerRow),
                                        _mm256_srli_epi32(u, Shape::kWidthLog2));
  const __m256i index = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(v, heightMask), Shape::kWidthLog2),
                                        _mm256_and_si256(u, widthMask));
  const __m256i block = _mm256_add_epi32(_mm256_slli_epi32(page, std::countr_zero(kPageBlocks)),
                                         _mm256_set1_epi32(static_cast<s32>(tbp)));
  const __m256i unit = _mm256_add_epi32(_mm256_slli_epi32(block, kUnitsLog2), entriesLanes(table, index));
  return _mm256_and_si256(unit, _mm256_set1_epi32(static_cast<s32>(Shape::kMask)));
}

}  // namespace texel_address
