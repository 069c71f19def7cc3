#pragma once
// Pixel-storage modes (the PSM field of FRAME, ZBUF, TEX0 and BITBLTBUF) and how
// each one lays its pixels into GS memory.
//
// GS memory is cut into 8 KiB pages of 32 blocks of 256 bytes. Every mode tiles
// a page with a fixed rectangle of pixels, the page with blocks in a fixed order
// and each block with its pixels in a fixed column pattern. The four families:
//   32-bit (PSMCT32/24, PSMZ32/24, the H formats): page 64 x 32, block 8 x 8
//   16-bit (PSMCT16/16S, PSMZ16/16S):              page 64 x 64, block 16 x 8
//   8-bit  (PSMT8):                                page 128 x 64, block 16 x 16
//   4-bit  (PSMT4):                                page 128 x 128, block 32 x 16
// The depth modes use their colour family's layout with a different block order.
// PSMT8H, PSMT4HL and PSMT4HH keep their texels in the top bits of PSMCT32 words,
// so they share that layout.
#include <type_traits>

#include "common/types.h"
#include "gs/gs_swizzle.h"

inline constexpr u32 kPsmCt32 = 0x00;
inline constexpr u32 kPsmCt24 = 0x01;
inline constexpr u32 kPsmCt16 = 0x02;
inline constexpr u32 kPsmCt16s = 0x0A;
inline constexpr u32 kPsmT8 = 0x13;
inline constexpr u32 kPsmT4 = 0x14;
inline constexpr u32 kPsmT8h = 0x1B;
inline constexpr u32 kPsmT4hl = 0x24;
inline constexpr u32 kPsmT4hh = 0x2C;
inline constexpr u32 kPsmZ32 = 0x30;
inline constexpr u32 kPsmZ24 = 0x31;
inline constexpr u32 kPsmZ16 = 0x32;
inline constexpr u32 kPsmZ16s = 0x3A;

// PSMZ16 or PSMZ16S: 0x32 and 0x3A differ in bit 3 alone.
constexpr bool isDepth16(u32 zpsm) { return ((zpsm - kPsmZ16) & ~8u) == 0; }

// GS memory units.
inline constexpr u32 kGsMemoryBytes = 4u << 20;
inline constexpr u32 kGsMemoryWords = kGsMemoryBytes / 4;
inline constexpr u32 kBlockBytes = 256;
inline constexpr u32 kPageBlocks = 32;
inline constexpr u32 kPageBytes = kBlockBytes * kPageBlocks;  // 8 KiB
inline constexpr u32 kGsMemoryBlocks = kGsMemoryBytes / kBlockBytes;  // 16,384
inline constexpr u32 kGsMemoryPages = kGsMemoryBytes / kPageBytes;    // 512

// The layout of one storage mode: its addressing unit (the width of one table
// entry's element), page and block sizes, sub-table and which bits of the
// addressed element hold the pixel.
struct PsmLayout {
  u32 unitBits;        // 32, 16, 8 or 4: word, halfword, byte or nibble
  u32 pageWidthLog2;   // page width in pixels, log 2
  u32 pageHeightLog2;  // page height in pixels, log 2
  u32 blockWidth;      // block size in pixels
  u32 blockHeight;
  u32 table;           // first entry of the sub-table in kSwizzle
  bool halfWidth;      // pages per row are the buffer width / 2 (8- and 4-bit)
  u32 valueShift;      // the pixel's bits within the element
  u32 valueMask;       // mask of the pixel's bits, applied after the shift

  constexpr u32 pageWidth() const { return 1u << pageWidthLog2; }
  constexpr u32 pageHeight() const { return 1u << pageHeightLog2; }
  constexpr u32 unitsPerBlock() const { return kBlockBytes * 8 / unitBits; }
};

constexpr PsmLayout psmLayout(u32 psm) {
  using T = SwizzleTables;
  switch (psm) {
    case kPsmCt32: return {32, 6, 5, 8, 8, T::kT32, false, 0, 0xFFFFFFFF};
    case kPsmCt24: return {32, 6, 5, 8, 8, T::kT32, false, 0, 0x00FFFFFF};
    case kPsmZ32: return {32, 6, 5, 8, 8, T::kT32z, false, 0, 0xFFFFFFFF};
    case kPsmZ24: return {32, 6, 5, 8, 8, T::kT32z, false, 0, 0x00FFFFFF};
    case kPsmT8h: return {32, 6, 5, 8, 8, T::kT32, false, 24, 0xFF};
    case kPsmT4hl: return {32, 6, 5, 8, 8, T::kT32, false, 24, 0xF};
    case kPsmT4hh: return {32, 6, 5, 8, 8, T::kT32, false, 28, 0xF};
    case kPsmCt16: return {16, 6, 6, 16, 8, T::kT16, false, 0, 0xFFFF};
    case kPsmCt16s: return {16, 6, 6, 16, 8, T::kT16s, false, 0, 0xFFFF};
    case kPsmZ16: return {16, 6, 6, 16, 8, T::kT16z, false, 0, 0xFFFF};
    case kPsmZ16s: return {16, 6, 6, 16, 8, T::kT16sz, false, 0, 0xFFFF};
    case kPsmT8: return {8, 7, 6, 16, 16, T::kT8, true, 0, 0xFF};
    case kPsmT4: return {4, 7, 7, 32, 16, T::kT4, true, 0, 0xF};
    // Undefined modes get the 32-bit geometry (for block ranges) but no bits:
    // GsMemory reads them as 0 and writes nothing.
    default: return {32, 6, 5, 8, 8, T::kT32, false, 0, 0};
  }
}

constexpr bool isKnownPsm(u32 psm) { return psmLayout(psm).valueMask != 0; }

// Bits that one pixel takes in a host-to-local transfer. The H formats move only
// their texel (8 or 4 bits), although they occupy 32-bit words in memory.
// Undefined modes count as 32.
constexpr int bitsPerPixel(u32 psm) {
  switch (psm) {
    case kPsmCt24: case kPsmZ24: return 24;
    case kPsmCt16: case kPsmCt16s: case kPsmZ16: case kPsmZ16s: return 16;
    case kPsmT8: case kPsmT8h: return 8;
    case kPsmT4: case kPsmT4hl: case kPsmT4hh: return 4;
    default: return 32;
  }
}

template <u32 Psm>
using PsmTag = std::integral_constant<u32, Psm>;

// Calls f(PsmTag<psm>{}) for a defined mode, so that a loop over pixels is
// compiled once per mode with its format decided outside the loop. Returns false
// (and calls nothing) for an undefined mode.
template <typename F>
bool visitPsm(u32 psm, F&& f) {
  switch (psm) {
    case kPsmCt32: f(PsmTag<kPsmCt32>{}); return true;
    case kPsmCt24: f(PsmTag<kPsmCt24>{}); return true;
    case kPsmCt16: f(PsmTag<kPsmCt16>{}); return true;
    case kPsmCt16s: f(PsmTag<kPsmCt16s>{}); return true;
    case kPsmT8: f(PsmTag<kPsmT8>{}); return true;
    case kPsmT4: f(PsmTag<kPsmT4>{}); return true;
    case kPsmT8h: f(PsmTag<kPsmT8h>{}); return true;
    case kPsmT4hl: f(PsmTag<kPsmT4hl>{}); return true;
    case kPsmT4hh: f(PsmTag<kPsmT4hh>{}); return true;
    case kPsmZ32: f(PsmTag<kPsmZ32>{}); return true;
    case kPsmZ24: f(PsmTag<kPsmZ24>{}); return true;
    case kPsmZ16: f(PsmTag<kPsmZ16>{}); return true;
    case kPsmZ16s: f(PsmTag<kPsmZ16s>{}); return true;
    default: return false;
  }
}
