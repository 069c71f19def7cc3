#pragma once
// Where texel (u, v) of a texture lies in GS memory, in the unit of its format:
// the 32-bit word (PSMCT32, PSMCT24 and the H formats, which keep their texels
// in the top bits of PSMCT32 words), the halfword (PSMCT16, PSMCT16S), the byte
// (PSMT8) or the nibble (PSMT4).
//
// A texture is tiled with pages of 32 blocks; page p of base block tbp holds
// the texels of page column u / W and page row v / H, p = (v / H) x pages per
// page row + u / W, and the texel lies at
//   ((p x 32 + tbp) x units per block + entry[(v mod H) x W + u mod W]) & mask,
// with W x H the page's size in texels and the entry from the format's swizzle
// table. The mask keeps every address inside the 4 MiB, so a bad base or width
// reads some other part of GS memory.
#include "common/types.h"
#include "gs/gs_psm.h"
#include "gs/gs_swizzle.h"

namespace texel_address {

// One page shape: W = 1 << kWidthLog2, H = 1 << kHeightLog2 texels, in units
// of kUnitBits; the 8- and 4-bit pages are 128 texels wide and a row of pages
// is tbw / 2 of them (kHalfWidth). The scalar and the 8-lane fetch take their
// constants from here.
template <u32 WidthLog2, u32 HeightLog2, u32 UnitBits, bool HalfWidth>
struct PageShape {
  static constexpr u32 kWidthLog2 = WidthLog2;
  static constexpr u32 kHeightLog2 = HeightLog2;
  static constexpr u32 kUnitsPerBlock = kBlockBytes * 8 / UnitBits;
  static constexpr u32 kMask = kGsMemoryBytes * 8 / UnitBits - 1;
  static constexpr bool kHalfWidth = HalfWidth;

  static constexpr u32 pagesPerRow(u32 tbw) { return HalfWidth ? tbw >> 1 : tbw; }
  // The lanes' address form (texel_address_lanes.h) takes row v's page row
  // as v & ~(H - 1) where a page is square (one mask serves u and v), else
  // as v >> kHeightLog2; rowStep is the factor that makes it W times the
  // row's first page.
  static constexpr bool kRowByMask = WidthLog2 == HeightLog2;
  static constexpr u32 rowStep(u32 tbw) { return pagesPerRow(tbw) << (kRowByMask ? 0 : WidthLog2); }
};

using Shape32 = PageShape<6, 5, 32, false>;  // PSMCT32, PSMCT24 and the H formats: words
using Shape16 = PageShape<6, 6, 16, false>;  // PSMCT16, PSMCT16S: halfwords
using Shape8 = PageShape<7, 6, 8, true>;     // PSMT8: bytes
using Shape4 = PageShape<7, 7, 4, true>;     // PSMT4: nibbles

// base: tbp x kUnitsPerBlock; pagesPerRow: Shape::pagesPerRow(tbw). The sum
// wraps modulo 2^32 before the mask, as ((p x 32 + tbp) x units + entry) does.
template <typename Shape>
inline u32 addressFrom(const u16* table, u32 base, u32 pagesPerRow, u32 u, u32 v) {
  constexpr u32 kUnitsPerPage = kPageBlocks * Shape::kUnitsPerBlock;
  const u32 page = (v >> Shape::kHeightLog2) * pagesPerRow + (u >> Shape::kWidthLog2);
  const u32 entry =
      table[(v & ((1u << Shape::kHeightLog2) - 1)) << Shape::kWidthLog2 | (u & ((1u << Shape::kWidthLog2) - 1))];
  return (page * kUnitsPerPage + base + entry) & Shape::kMask;
}

template <typename Shape>
inline u32 address(const u16* table, u32 tbp, u32 tbw, u32 u, u32 v) {
  return addressFrom<Shape>(table, tbp * Shape::kUnitsPerBlock, Shape::pagesPerRow(tbw), u, v);
}

}  // namespace texel_address

// u and v are wrapped coordinates (0..1023); tbp is in blocks, tbw in units
// of 64 texels.
inline u32 addr32(u32 tbp, u32 tbw, u32 u, u32 v) {
  return texel_address::address<texel_address::Shape32>(kSwizzle.t32(), tbp, tbw, u, v);
}
// table: kSwizzle.t16() for PSMCT16, kSwizzle.t16s() for PSMCT16S.
inline u32 addr16(const u16* table, u32 tbp, u32 tbw, u32 u, u32 v) {
  return texel_address::address<texel_address::Shape16>(table, tbp, tbw, u, v);
}
inline u32 addr8(u32 tbp, u32 tbw, u32 u, u32 v) {
  return texel_address::address<texel_address::Shape8>(kSwizzle.t8(), tbp, tbw, u, v);
}
inline u32 addr4(u32 tbp, u32 tbw, u32 u, u32 v) {
  return texel_address::address<texel_address::Shape4>(kSwizzle.t4(), tbp, tbw, u, v);
}

// The byte or nibble at an address, out of the little-endian words of GS
// memory (halfwords: gs_words.h): byte b is bits 8 x (b & 3) of word b >> 2,
// nibble n the low (n even) or high (n odd) half of byte n >> 1.
inline u32 loadByte(const u32* words, u32 b) { return (words[b >> 2] >> ((b & 3) * 8)) & 0xFF; }
inline u32 loadNibble(const u32* words, u32 n) { return (words[n >> 3] >> ((n & 7) * 4)) & 0xF; }
