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
// index, so the shifts need no mask. Where a layout is 128 pixels wide or
// high, four of the seven bits go through a byte table instead (a byte
// shuffle, quicker than a permute): two instructions fewer and a shorter way
// to the entry.
template <typename Shape>
[[gnu::always_inline]] inline Lanes entryLanes(const SwizzleParts& parts, Lanes u, Lanes v) {
  using P = SwizzleParts;
  constexpr u32 kBits = P::kGroupBits;
  auto part = [](const u32* entries, Lanes c) {
    return _mm256_permutevar8x32_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(entries)), c);
  };
  // The byte shuffle takes the low four bits of each byte of the index and
  // gives 0 for a byte whose top bit is set. Each index below keeps one byte
  // with bits; its other bytes are 0, whose entry is 0.
  auto bytes = [](const u8* table, Lanes index) {
    return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(table)), index);
  };
  constexpr u32 kLowMask = P::kLowEntries - 1;
  Lanes entry = lanes::none();
  if constexpr (Shape::kHeightLog2 == P::kSplitLog2) {
    // Bits 3 to 6 of v to byte 1, where their entries lie.
    constexpr int kToByte1 = P::kHighByteShift - kBits;
    const Lanes index = lanes::both(_mm256_slli_epi32(v, kToByte1), lanes::constant<kLowMask << P::kHighByteShift>());
    entry = _mm256_xor_si256(part(parts.y[0], v), bytes(parts.yHigh, index));
  } else {
    for (u32 g = 0; g * kBits < Shape::kHeightLog2; ++g) {
      entry = _mm256_xor_si256(entry, part(parts.y[g], _mm256_srli_epi32(v, static_cast<int>(g * kBits))));
    }
  }
  if constexpr (Shape::kWidthLog2 == P::kSplitLog2) {
    // The low four bits of u in byte 0. The shuffle, the quicker, joins last.
    const Lanes high = part(parts.xHigh, _mm256_srli_epi32(u, static_cast<int>(P::kLowBits)));
    const Lanes low = bytes(parts.xLow, lanes::both(u, lanes::constant<kLowMask>()));
    return _mm256_xor_si256(_mm256_xor_si256(entry, high), low);
  } else {
    for (u32 g = 0; g * kBits < Shape::kWidthLog2; ++g) {
      entry = _mm256_xor_si256(entry, part(parts.x[g], _mm256_srli_epi32(u, static_cast<int>(g * kBits))));
    }
    return entry;
  }
}

// addressFrom (texel_address.h) of each lane: base is tbp x units per block
// and rowStep the shape's rowStep, in every lane. The page is found with one
// shift: u's page column kept as u & ~(W - 1) is W times the column, v's page
// row times rowStep W times the row's first page, and a shift takes W times
// the page to the page's first unit (the same sums modulo 2^32, as every
// factor is a power of two or the same). InMemory: the caller knows that the
// sum lies inside memory, and the mask is left out.
template <typename Shape, bool InMemory = false>
[[gnu::always_inline]] inline Lanes addressFromLanes(const SwizzleParts& parts, Lanes base, Lanes rowStep, Lanes u,
                                                     Lanes v) {
  constexpr int kPageShift = std::countr_zero(kPageBlocks * Shape::kUnitsPerBlock) - Shape::kWidthLog2;
  constexpr u32 kColumn = ~((1u << Shape::kWidthLog2) - 1);
  const Lanes column = lanes::both(u, lanes::constant<kColumn>());
  const Lanes row = Shape::kRowByMask ? lanes::both(v, lanes::constant<kColumn>())
                                      : _mm256_srli_epi32(v, Shape::kHeightLog2);
  const Lanes pageW = _mm256_add_epi32(_mm256_mullo_epi32(row, rowStep), column);
  // The base joins the entry while the page waits for its multiply.
  const Lanes unit =
      _mm256_add_epi32(_mm256_slli_epi32(pageW, kPageShift), _mm256_add_epi32(base, entryLanes<Shape>(parts, u, v)));
  if constexpr (!InMemory) return lanes::both(unit, lanes::constant<Shape::kMask>());
  return unit;
}

// addressFrom of each lane for a texture of whole pages each way with a row
// of pages of none or a power of two (GsDrawState::kWholePages), inside
// memory, from the unwrapped u, v: the wrap keeps their in-page bits, so the
// entry need not wait for it; the page's rows and column are those bits of
// the wrapped u, v (rowMask, columnMask), taken to units by shifts. The
// sums are those of addressFrom modulo 2^32: a row W x H x 2^k units long.
template <typename Shape>
[[gnu::always_inline]] inline Lanes addressWholePagesLanes(const SwizzleParts& parts, Lanes base, Lanes rowMask,
                                                           Lanes columnMask, Lanes rowShift, Lanes u, Lanes v) {
  constexpr int kColumnShift = std::countr_zero(kPageBlocks * Shape::kUnitsPerBlock) - Shape::kWidthLog2;
  const Lanes rows = _mm256_sllv_epi32(lanes::both(v, rowMask), rowShift);
  const Lanes column = _mm256_slli_epi32(lanes::both(u, columnMask), kColumnShift);
  return _mm256_add_epi32(entryLanes<Shape>(parts, u, v), _mm256_add_epi32(_mm256_add_epi32(rows, column), base));
}

// address (texel_address.h) of each lane. tbp and tbw are read where they are
// stored (the primitive's fields), each broadcast by one load.
template <typename Shape>
[[gnu::always_inline]] inline Lanes addressLanes(const SwizzleParts& parts, const u32& tbp, const u32& tbw, Lanes u,
                                                 Lanes v) {
  constexpr int kUnitsLog2 = std::countr_zero(Shape::kUnitsPerBlock);
  // rowStep(tbw) on lanes.
  Lanes rowStep = lanes::broadcast(tbw);
  constexpr int kHalf = Shape::kHalfWidth ? 1 : 0, kStepShift = Shape::kRowByMask ? 0 : Shape::kWidthLog2;
  if constexpr (kHalf > kStepShift) rowStep = _mm256_srli_epi32(rowStep, kHalf);
  if constexpr (kHalf < kStepShift) {
    // A shift down and up again: a mask and the rest of the shift up.
    if constexpr (kHalf != 0) rowStep = lanes::both(rowStep, lanes::constant<~((1u << kHalf) - 1)>());
    rowStep = _mm256_slli_epi32(rowStep, kStepShift - kHalf);
  }
  return addressFromLanes<Shape>(parts, _mm256_slli_epi32(lanes::broadcast(tbp), kUnitsLog2), rowStep, u, v);
}

}  // namespace texel_address
