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

  constexpr const u16* t32() const { return entries + kT32; }
  constexpr const u16* t32z() const { return entries + kT32z; }
  constexpr const u16* t16() const { return entries + kT16; }
  constexpr const u16* t16s() const { return entries + kT16s; }
  constexpr const u16* t16z() const { return entries + kT16z; }
  constexpr const u16* t16sz() const { return entries + kT16sz; }
  constexpr const u16* t8() const { return entries + kT8; }
  constexpr const u16* t4() const { return entries + kT4; }
};

// Computed by the compiler from the hardware's order tables (gs_swizzle.cpp), so
// it is complete before any code, static initialisers included, can read it.
extern const SwizzleTables kSwizzle;

// The entries of one page layout as the XOR of one part per three bits of x
// and one per three bits of y, for x and y inside the page:
//   entry = x[0][x & 7] ^ x[1][(x >> 3) & 7] ^ x[2][(x >> 6) & 7]
//         ^ y[0][y & 7] ^ y[1][(y >> 3) & 7] ^ y[2][(y >> 6) & 7]
// Each bit of an entry is the XOR of some bits of x and y (the block, column
// and word orders alike), so eight lanes find their entries with one permute
// of a part per group of bits, where a table read would take a load per lane.
// A group that reaches past the page's width or height repeats its part, so
// the bits above the page count for nothing; one wholly past it is all zero.
struct SwizzleParts {
  static constexpr u32 kGroupBits = 3;
  static constexpr u32 kGroups = 3;  // a page is at most 128 = 2^7 pixels across or down
  static constexpr u32 kEntries = 1u << kGroupBits;

  alignas(32) u32 x[kGroups][kEntries];
  alignas(32) u32 y[kGroups][kEntries];

  // For the layouts 128 pixels wide, x's part also in two pieces: its low
  // four bits by a byte table, every entry of which lies in the low byte,
  // and its three bits above by a part,
  //   entry of x = xLow[x & 15] ^ xHigh[(x >> 4) & 7],
  // so that a byte shuffle and a mask take the place of two permutes and a
  // shift (the table twice: a byte shuffle reads one each half of a vector).
  static constexpr u32 kLowBits = 4;
  static constexpr u32 kLowEntries = 1u << kLowBits;
  static constexpr u32 kSplitLog2 = kLowBits + kGroupBits;
  alignas(32) u8 xLow[2 * kLowEntries];
  alignas(32) u32 xHigh[kEntries];

  // For the layouts 128 rows high, y's part also in two pieces: its low
  // three bits by y[0], and its four bits above by a byte table, every entry
  // of which lies in the second byte (as the entry's byte 1, read by a byte
  // shuffle of y's bits moved to the lane's byte 1):
  //   entry of y = y[0][y & 7] ^ yHigh[(y >> 3) & 15] << 8
  static constexpr u32 kHighByteShift = 8;
  alignas(32) u8 yHigh[2 * kLowEntries];
};

// The parts of the layouts textures are read in through the 8-texel fetch.
struct SwizzlePartTables {
  SwizzleParts t32;  // PSMCT32 (and 24, H): 64 x 32
  SwizzleParts t8;   // PSMT8: 128 x 64
  SwizzleParts t4;   // PSMT4: 128 x 128
};

extern const SwizzlePartTables kSwizzleParts;
