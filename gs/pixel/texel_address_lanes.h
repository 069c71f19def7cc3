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

template <typename Shape>
[[gnu::always_inline]] inline Lanes addressLanes(const SwizzleParts& parts, u32 tbp, u32 tbw, Lanes u, Lanes v) {
  constexpr int kUnitsLog2 = std::countr_zero(Shape::kUnitsPerBlock);
  constexpr int kPageUnitsLog2 = std::countr_zero(kPageBlocks) + kUnitsLog2;
  // Logical shifts, as the scalar form shifts u32 values; (page x 32 + tbp) x
  // units per block taken apart into two terms, the same sum modulo 2^32.
  const Lanes page = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_srli_epi32(v, Shape::kHeightLog2), lanes::all(Shape::pagesPerRow(tbw))),
      _mm256_srli_epi32(u, Shape::kWidthLog2));
  const Lanes base = _mm256_add_epi32(_mm256_slli_epi32(page, kPageUnitsLog2), lanes::all(tbp << kUnitsLog2));
  return lanes::both(_mm256_add_epi32(base, entryLanes<Shape>(parts, u, v)), lanes::all(Shape::kMask));
}

}  // namespace texel_address
