#pragma once
// The GS swizzle tables: for every storage layout, the offset of each pixel of
// one 8 KiB page inside that page, in the layout's unit (word, halfword, byte or
// nibble). An offset includes the order of the blocks within the page, so the
// element of pixel (x, y) lies at
//   (page x 32 + base block) x elements per block + entry[(y mod H) x W + x mod W]
// for a page of W x H pixels. The CPU renderer's row addressing, the transfers,
// the CLUT loads and the display read-out all address GS memory through them;
// the graphics card gets the same entries as its swizzle buffer.
#include "common/types.h"

struct SwizzleTables {
  // First entry of each sub-table; rows of the page from the top.
  static constexpr u32 kT32 = 0;        // PSMCT32 (and 24, H): 32 rows of 64 words
  static constexpr u32 kT32z = 2048;    // PSMZ32, PSMZ24
  static constexpr u32 kT16 = 4096;     // PSMCT16: 64 rows of 64 halfwords
  static constexpr u32 kT16s = 8192;    // PSMCT16S
  static constexpr u32 kT16z = 12288;   // PSMZ16
  static constexpr u32 kT16sz = 16384;  // PSMZ16S
  static constexpr u32 kT8 = 20480;     // PSMT8: 64 rows of 128 bytes
  static constexpr u32 kT4 = 28672;     // PSMT4: 128 rows of 128 nibbles
  static constexpr u32 kEntries = 45056;
  // Two zero entries after the tables keep a 32-bit read at the last entry inside.
  static constexpr u32 kSpareEntries = 2;

  alignas(64) u16 entries[kEntries + kSpareEntries];

  const u16* t32() const { return entries + kT32; }
  const u16* t32z() const { return entries + kT32z; }
  const u16* t16() const { return entries + kT16; }
  const u16* t16s() const { return entries + kT16s; }
  const u16* t16z() const { return entries + kT16z; }
  const u16* t16sz() const { return entries + kT16sz; }
  const u16* t8() const { return entries + kT8; }
  const u16* t4() const { return entries + kT4; }
};

// Computed by the compiler from the hardware's order tables (gs_swizzle.cpp), so
// it is complete before any code, static initialisers included, can read it.
extern const SwizzleTables kSwizzle;
