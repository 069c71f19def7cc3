#pragma once
// Texel addresses on eight lanes: texel_address::address of each lane's
// wrapped u, v, with the same page shapes and the same unsigned 32-bit
// arithmetic, so that every lane equals the scalar address.
#include <bit>

#include "gs/pixel/lanes.h"
#include "gs/pixel/texel_address.h"

namespace texel_address {

// Entries of a 16-bit table at eight indices. Eight indices that run on by
// one from lane 0 (a texture drawn texel for texel, as sprites often are) take
// one load; any others a load each.
[[gnu::always_inline]] inline Lanes entriesLanes(const u16* table, Lanes index) {
  const int first = _mm256_cvtsi256_si32(index);
  if (lanes::bitsOf(lanes::equal(index, _mm256_add_epi32(_mm256_set1_epi32(first), lanes::laneNumbers()))) == 0xFF) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + first)));
  }
  return lanes::loadEach<u16>(table, index);
}

template <typename Shape>
[[gnu::always_inline]] inline Lanes addressLanes(const u16* table, u32 tbp, u32 tbw, Lanes u, Lanes v) {
  constexpr int kUnitsLog2 = std::countr_zero(Shape::kUnitsPerBlock);
  const Lanes widthMask = lanes::all((1u << Shape::kWidthLog2) - 1);
  const Lanes heightMask = lanes::all((1u << Shape::kHeightLog2) - 1);
  // Logical shifts, as the scalar form shifts u32 values.
  const Lanes page = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_srli_epi32(v, Shape::kHeightLog2), lanes::all(Shape::pagesPerRow(tbw))),
      _mm256_srli_epi32(u, Shape::kWidthLog2));
  const Lanes index =
      lanes::either(_mm256_slli_epi32(lanes::both(v, heightMask), Shape::kWidthLog2), lanes::both(u, widthMask));
  const Lanes block = _mm256_add_epi32(_mm256_slli_epi32(page, std::countr_zero(kPageBlocks)), lanes::all(tbp));
  const Lanes unit = _mm256_add_epi32(_mm256_slli_epi32(block, kUnitsLog2), entriesLanes(table, index));
  return lanes::both(unit, lanes::all(Shape::kMask));
}

}  // namespace texel_address
