#pragma once
// Texel addresses on eight lanes: texel_address::address of each lane's
// wrapped u, v, with the same page shapes and the same unsigned 32-bit
// arithmetic, so that every lane equals the scalar address.
#include <bit>

#include "gs/pixel/lanes.h"
#include "gs/pixel/texel_address.h"

namespace texel_address {

// Each lane's entry of the layout's page table, from the parts of the layout
// (gs_swizzle.h): a permute of one part per three bits of u and of v, with
// the part in a register. The permute takes the low three bits of each lane's
// index, so the shifts need no mask.
template <typename Shape>
[[gnu::always_inline]] inline Lanes entryLanes(const SwizzleParts& parts, Lanes u, Lanes v) {
  constexpr u32 kBits = SwizzleParts::kGroupBits;
  auto part = [](const u32* entries, Lanes c) {
    return _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(entries)), c);
  };
  Lanes entry = lanes::none();
  for (u32 g = 0; g * kBits < Shape::kWidthLog2; ++g) {
    entry = _mm256_xor_si256(entry, part(parts.x[g], _mm256_srli_epi32(u, static_cast<int>(g * kBits))));
  }
  for (u32 g = 0; g * kBits < Shape::kHeightLog2; ++g) {
    entry = _mm256_xor_si256(entry, part(parts.y[g], _mm256_srli_epi32(v, static_cast<int>(g * kBits))));
  }
  return entry;
}

// tbp and tbw are read where they are stored (the primitive's fields), each
// broadcast by one load.
template <typename Shape>
[[gnu::always_inline]] inline Lanes addressLanes(const SwizzleParts& parts, const u32& tbp, const u32& tbw, Lanes u,
                                                 Lanes v) {
  constexpr int kUnitsLog2 = std::countr_zero(Shape::kUnitsPerBlock);
  constexpr int kPageBlocksLog2 = std::countr_zero(kPageBlocks);
  Lanes pagesPerRow = lanes::broadcast(tbw);
  if constexpr (Shape::kHalfWidth) pagesPerRow = _mm256_srli_epi32(pagesPerRow, 1);
  // Logical shifts, as the scalar form shifts u32 values: the same sums
  // modulo 2^32.
  const Lanes page = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(v, Shape::kHeightLog2), pagesPerRow),
                                      _mm256_srli_epi32(u, Shape::kWidthLog2));
  const Lanes block = _mm256_add_epi32(_mm256_slli_epi32(page, kPageBlocksLog2), lanes::broadcast(tbp));
  const Lanes unit = _mm256_add_epi32(_mm256_slli_epi32(block, kUnitsLog2), entryLanes<Shape>(parts, u, v));
  return lanes::both(unit, lanes::constant<Shape::kMask>());
}

}  // namespace texel_address
