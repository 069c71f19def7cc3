#include "gs/gs_swizzle.h"

namespace {

// Word of pixel (x mod 8, y mod 8) inside a 32-bit block: a block is four
// columns of two rows, each column 16 words, pixels paired horizontally.
constexpr u8 kColumn32[8][8] = {
    {0, 1, 4, 5, 8, 9, 12, 13},         {2, 3, 6, 7, 10, 11, 14, 15},
    {16, 17, 20, 21, 24, 25, 28, 29},   {18, 19, 22, 23, 26, 27, 30, 31},
    {32, 33, 36, 37, 40, 41, 44, 45},   {34, 35, 38, 39, 42, 43, 46, 47},
    {48, 49, 52, 53, 56, 57, 60, 61},   {50, 51, 54, 55, 58, 59, 62, 63},
};

// Block of each 8 x 8 tile of a 32-bit page (also of each 16 x 16 tile of an
// 8-bit page).
constexpr u8 kBlock32[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21},
    {2, 3, 6, 7, 18, 19, 22, 23},
    {8, 9, 12, 13, 24, 25, 28, 29},
    {10, 11, 14, 15, 26, 27, 30, 31},
};

// Block of each 16 x 8 tile of a PSMCT16 page (also of each 32 x 16 tile of a
// 4-bit page).
constexpr u8 kBlock16[8][4] = {
    {0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31},
};

// The same for PSMCT16S.
constexpr u8 kBlock16s[8][4] = {
    {0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26}, {9, 11, 25, 27},
    {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31},
};

// A depth buffer's page holds its blocks in the colour order with the page's
// halves and quarters exchanged: block number XOR 24.
constexpr u32 kDepthBlockFlip = 24;

// An 8- or 4-bit block is four columns of four pixel rows. A column reuses the
// 32-bit word pattern: rows y and y + 2 share a word, row r of the pattern is
// 2 x ((y / 4) mod 4) + y mod 2, and on rows whose bits 1 and 2 differ the
// pattern starts half a row (4 words) later.
constexpr u32 smallRow(u32 y) { return 2 * ((y >> 2) & 3) + (y & 1); }
constexpr u32 smallCol(u32 x, u32 y) { return (((y >> 2) ^ (y >> 1)) & 1) ? (x + 4) & 7 : x & 7; }

constexpr void fill32(u16* t, bool depth) {
  for (u32 y = 0; y < 32; ++y) {
    for (u32 x = 0; x < 64; ++x) {
      u32 block = kBlock32[(y >> 3) & 3][x >> 3] ^ (depth ? kDepthBlockFlip : 0);
      t[y * 64 + x] = static_cast<u16>(block * 64 + kColumn32[y & 7][x & 7]);
    }
  }
}

// A 16-bit block is a 32-bit block whose words hold pixels x and x + 8.
constexpr void fill16(u16* t, const u8 (&order)[8][4], bool depth) {
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 64; ++x) {
      u32 block = order[(y >> 3) & 7][x >> 4] ^ (depth ? kDepthBlockFlip : 0);
      t[y * 64 + x] = static_cast<u16>(block * 128 + kColumn32[y & 7][x & 7] * 2 + ((x >> 3) & 1));
    }
  }
}

// A word of an 8-bit block holds pixels x and x + 8 of rows y and y + 2.
constexpr void fill8(u16* t) {
  for (u32 y = 0; y < 64; ++y) {
    for (u32 x = 0; x < 128; ++x) {
      u32 block = kBlock32[(y >> 4) & 3][(x >> 4) & 7];
      t[y * 128 + x] = static_cast<u16>(block * 256 + kColumn32[smallRow(y)][smallCol(x, y)] * 4 +
                                        ((x >> 3) & 1) * 2 + ((y >> 1) & 1));
    }
  }
}

// A word of a 4-bit block holds pixels x, x + 8, x + 16 and x + 24 of rows y
// and y + 2.
constexpr void fill4(u16* t) {
  for (u32 y = 0; y < 128; ++y) {
    for (u32 x = 0; x < 128; ++x) {
      u32 block = kBlock16[(y >> 4) & 7][(x >> 5) & 3];
      t[y * 128 + x] = static_cast<u16>(block * 512 + kColumn32[smallRow(y)][smallCol(x, y)] * 8 +
                                        ((x >> 3) & 3) * 2 + ((y >> 1) & 1));
    }
  }
}

// The parts (SwizzleParts) of the page table t, 1 << widthLog2 entries a row
// and 1 << heightLog2 rows: the entries of x alone on row 0 and of y alone in
// column 0.
constexpr SwizzleParts partsOf(const u16* t, u32 widthLog2, u32 heightLog2) {
  using P = SwizzleParts;
  SwizzleParts p{};
  const u32 width = 1u << widthLog2, height = 1u << heightLog2;
  for (u32 g = 0; g < P::kGroups; ++g) {
    const u32 shift = g * P::kGroupBits;
    for (u32 i = 0; i < P::kEntries; ++i) {
      if (shift < widthLog2) p.x[g][i] = t[(i << shift) & (width - 1)];
      if (shift < heightLog2) p.y[g][i] = t[((i << shift) & (height - 1)) << widthLog2];
    }
  }
  // A layout whose entries do not fit the byte tables stops the build here.
  constexpr u32 kByte = 0xFF;
  if (widthLog2 == P::kSplitLog2) {
    for (u32 i = 0; i < P::kLowEntries; ++i) {
      if (t[i] > kByte) throw "the entries of x's low bits do not fit in a byte";
      p.xLow[i] = p.xLow[i + P::kLowEntries] = static_cast<u8>(t[i]);
    }
    for (u32 i = 0; i < P::kEntries; ++i) p.xHigh[i] = t[i << P::kLowBits];
  }
  if (heightLog2 == P::kSplitLog2) {
    for (u32 i = 0; i < P::kLowEntries; ++i) {
      const u32 e = t[(i << P::kGroupBits) << widthLog2];
      if ((e & kByte) != 0 || (e >> P::kHighByteShift) > kByte) throw "the entries of y's high bits are not one byte";
      p.yHigh[i] = p.yHigh[i + P::kLowEntries] = static_cast<u8>(e >> P::kHighByteShift);
    }
  }
  return p;
}

constexpr SwizzleTables makeSwizzleTables() {
  SwizzleTables s{};
  using T = SwizzleTables;
  fill32(s.entries + T::kT32, false);
  fill32(s.entries + T::kT32z, true);
  fill16(s.entries + T::kT16, kBlock16, false);
  fill16(s.entries + T::kT16s, kBlock16s, false);
  fill16(s.entries + T::kT16z, kBlock16, true);
  fill16(s.entries + T::kT16sz, kBlock16s, true);
  fill8(s.entries + T::kT8);
  fill4(s.entries + T::kT4);
  return s;
}

constexpr SwizzleTables kTables = makeSwizzleTables();

}  // namespace

constinit const SwizzleTables kSwizzle = kTables;

constinit const SwizzlePartTables kSwizzleParts = {
    partsOf(kTables.t32(), 6, 5),  // 64 x 32
    partsOf(kTables.t8(), 7, 6),   // 128 x 64
    partsOf(kTables.t4(), 7, 7),   // 128 x 128
};
