#pragma once
// The GS memory layouts as the hardware documentation draws them, written out
// here independently of the tables the emulator builds: page and block sizes,
// the block arrangement of each page, and the element order inside a block.
// refElement() places a pixel by these figures alone.
#include <array>
#include <cstdint>

namespace figures {

// Block numbers of a page, drawn row by row as the page is laid out on screen.
// 32-bit modes: 8 blocks across, 4 down, blocks of 8 x 8 pixels.
constexpr int kPsmct32Blocks[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21},
    {2, 3, 6, 7, 18, 19, 22, 23},
    {8, 9, 12, 13, 24, 25, 28, 29},
    {10, 11, 14, 15, 26, 27, 30, 31},
};
constexpr int kPsmz32Blocks[4][8] = {
    {24, 25, 28, 29, 8, 9, 12, 13},
    {26, 27, 30, 31, 10, 11, 14, 15},
    {16, 17, 20, 21, 0, 1, 4, 5},
    {18, 19, 22, 23, 2, 3, 6, 7},
};
// 16-bit modes: 4 blocks across, 8 down, blocks of 16 x 8 pixels.
constexpr int kPsmct16Blocks[8][4] = {
    {0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15},
    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31},
};
constexpr int kPsmct16sBlocks[8][4] = {
    {0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26}, {9, 11, 25, 27},
    {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31},
};
constexpr int kPsmz16Blocks[8][4] = {
    {24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
    {8, 10, 0, 2}, {9, 11, 1, 3}, {12, 14, 4, 6}, {13, 15, 5, 7},
};
constexpr int kPsmz16sBlocks[8][4] = {
    {24, 26, 8, 10}, {25, 27, 9, 11}, {16, 18, 0, 2}, {17, 19, 1, 3},
    {28, 30, 12, 14}, {29, 31, 13, 15}, {20, 22, 4, 6}, {21, 23, 5, 7},
};
// PSMT8: 8 blocks across, 4 down, blocks of 16 x 16 (the PSMCT32 arrangement).
// PSMT4: 4 blocks across, 8 down, blocks of 32 x 16 (the PSMCT16 arrangement).

// Word of each pixel of a PSMCT32 block (8 x 8): four columns of two rows.
constexpr int kPsmct32Block[8][8] = {
    {0, 1, 4, 5, 8, 9, 12, 13},       {2, 3, 6, 7, 10, 11, 14, 15},
    {16, 17, 20, 21, 24, 25, 28, 29}, {18, 19, 22, 23, 26, 27, 30, 31},
    {32, 33, 36, 37, 40, 41, 44, 45}, {34, 35, 38, 39, 42, 43, 46, 47},
    {48, 49, 52, 53, 56, 57, 60, 61}, {50, 51, 54, 55, 58, 59, 62, 63},
};

// Halfword of each pixel of a PSMCT16 block (16 x 8).
constexpr int kPsmct16Block[8][16] = {
    {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
    {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31},
    {32, 34, 40, 42, 48, 50, 56, 58, 33, 35, 41, 43, 49, 51, 57, 59},
    {36, 38, 44, 46, 52, 54, 60, 62, 37, 39, 45, 47, 53, 55, 61, 63},
    {64, 66, 72, 74, 80, 82, 88, 90, 65, 67, 73, 75, 81, 83, 89, 91},
    {68, 70, 76, 78, 84, 86, 92, 94, 69, 71, 77, 79, 85, 87, 93, 95},
    {96, 98, 104, 106, 112, 114, 120, 122, 97, 99, 105, 107, 113, 115, 121, 123},
    {100, 102, 108, 110, 116, 118, 124, 126, 101, 103, 109, 111, 117, 119, 125, 127},
};

// Byte of each pixel of the first two columns (rows 0-7) of a PSMT8 block
// (16 x 16); rows 8-15 repeat them 128 bytes further on.
constexpr int kPsmt8Block[8][16] = {
    {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54},
    {8, 12, 24, 28, 40, 44, 56, 60, 10, 14, 26, 30, 42, 46, 58, 62},
    {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23},
    {41, 45, 57, 61, 9, 13, 25, 29, 43, 47, 59, 63, 11, 15, 27, 31},
    {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86},
    {104, 108, 120, 124, 72, 76, 88, 92, 106, 110, 122, 126, 74, 78, 90, 94},
    {65, 69, 81, 85, 97, 101, 113, 117, 67, 71, 83, 87, 99, 103, 115, 119},
    {73, 77, 89, 93, 105, 109, 121, 125, 75, 79, 91, 95, 107, 111, 123, 127},
};

// Nibble of each pixel of the first column (rows 0-3) of a PSMT4 block
// (32 x 16). The next column is drawn with the two 4-pixel groups of every
// 8 pixels exchanged and 128 nibbles on; rows 8-15 repeat rows 0-7 256 on.
constexpr int kPsmt4Column[4][32] = {
    {0, 8, 32, 40, 64, 72, 96, 104, 2, 10, 34, 42, 66, 74, 98, 106,
     4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110},
    {16, 24, 48, 56, 80, 88, 112, 120, 18, 26, 50, 58, 82, 90, 114, 122,
     20, 28, 52, 60, 84, 92, 116, 124, 22, 30, 54, 62, 86, 94, 118, 126},
    {65, 73, 97, 105, 1, 9, 33, 41, 67, 75, 99, 107, 3, 11, 35, 43,
     69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47},
    {81, 89, 113, 121, 17, 25, 49, 57, 83, 91, 115, 123, 19, 27, 51, 59,
     85, 93, 117, 125, 21, 29, 53, 61, 87, 95, 119, 127, 23, 31, 55, 63},
};

inline int psmt4InBlock(int x, int y) {
  const int column = (y / 4) % 2;
  const int half = (y / 8) * 256;
  if (column == 0) return half + kPsmt4Column[y % 4][x];
  const int swapped = (x & ~7) | ((x + 4) & 7);
  return half + 128 + kPsmt4Column[y % 4][swapped];
}

inline int psmt8InBlock(int x, int y) { return (y / 8) * 128 + kPsmt8Block[y % 8][x]; }

// One mode's figure.
struct Figure {
  int unitBits;  // element: 32 word, 16 halfword, 8 byte, 4 nibble
  int pageW, pageH, blockW, blockH;
  bool halfWidth;  // a row of pages is the buffer width / 2 pages (8- and 4-bit)
  int (*block)(int bx, int by);
  int (*inBlock)(int x, int y);
};

inline const Figure& figureOf(std::uint32_t psm) {
  static const Figure ct32{32, 64, 32, 8, 8, false, [](int bx, int by) { return kPsmct32Blocks[by][bx]; },
                           [](int x, int y) { return kPsmct32Block[y][x]; }};
  static const Figure z32{32, 64, 32, 8, 8, false, [](int bx, int by) { return kPsmz32Blocks[by][bx]; },
                          [](int x, int y) { return kPsmct32Block[y][x]; }};
  static const Figure ct16{16, 64, 64, 16, 8, false, [](int bx, int by) { return kPsmct16Blocks[by][bx]; },
                           [](int x, int y) { return kPsmct16Block[y][x]; }};
  static const Figure ct16s{16, 64, 64, 16, 8, false, [](int bx, int by) { return kPsmct16sBlocks[by][bx]; },
                            [](int x, int y) { return kPsmct16Block[y][x]; }};
  static const Figure z16{16, 64, 64, 16, 8, false, [](int bx, int by) { return kPsmz16Blocks[by][bx]; },
                          [](int x, int y) { return kPsmct16Block[y][x]; }};
  static const Figure z16s{16, 64, 64, 16, 8, false, [](int bx, int by) { return kPsmz16sBlocks[by][bx]; },
                           [](int x, int y) { return kPsmct16Block[y][x]; }};
  static const Figure t8{8, 128, 64, 16, 16, true, [](int bx, int by) { return kPsmct32Blocks[by][bx]; },
                         psmt8InBlock};
  static const Figure t4{4, 128, 128, 32, 16, true, [](int bx, int by) { return kPsmct16Blocks[by][bx]; },
                         psmt4InBlock};
  switch (psm) {
    case 0x30: case 0x31: return z32;
    case 0x02: return ct16;
    case 0x0A: return ct16s;
    case 0x32: return z16;
    case 0x3A: return z16s;
    case 0x13: return t8;
    case 0x14: return t4;
    default: return ct32;  // PSMCT32, PSMCT24 and the H modes
  }
}

// Element (in the figure's unit) of pixel (x, y) of a buffer at base block bp,
// bw x 64 pixels wide, wrapped to the 4 MiB memory.
inline std::uint32_t refElement(std::uint32_t psm, std::uint32_t bp, std::uint32_t bw, int x, int y) {
  const Figure& f = figureOf(psm);
  const std::uint32_t pagesPerRow = f.halfWidth ? bw / 2 : bw;
  const std::uint32_t page = pagesPerRow * static_cast<std::uint32_t>(y / f.pageH) + static_cast<std::uint32_t>(x / f.pageW);
  const int px = x % f.pageW;
  const int py = y % f.pageH;
  const std::uint32_t block = bp + page * 32 + static_cast<std::uint32_t>(f.block(px / f.blockW, py / f.blockH));
  const std::uint32_t perBlock = 256 * 8 / static_cast<std::uint32_t>(f.unitBits);
  const std::uint32_t units = 4u * 1024 * 1024 * 8 / static_cast<std::uint32_t>(f.unitBits);
  return (block * perBlock + static_cast<std::uint32_t>(f.inBlock(px % f.blockW, py % f.blockH))) % units;
}

}  // namespace figures
