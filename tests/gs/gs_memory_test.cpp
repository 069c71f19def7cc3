#include "gs/gs_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gs/layout_figures.h"

namespace {

struct Mode {
  const char* name;
  u32 psm;
  u32 bits;      // bits of a pixel's value
  u32 shift;     // where those bits lie in the element (H modes: in the word)
};

const Mode kModes[] = {
    {"PSMCT32", kPsmCt32, 32, 0}, {"PSMCT24", kPsmCt24, 24, 0},   {"PSMCT16", kPsmCt16, 16, 0},
    {"PSMCT16S", kPsmCt16s, 16, 0}, {"PSMT8", kPsmT8, 8, 0},      {"PSMT4", kPsmT4, 4, 0},
    {"PSMT8H", kPsmT8h, 8, 24},   {"PSMT4HL", kPsmT4hl, 4, 24}, {"PSMT4HH", kPsmT4hh, 4, 28},
    {"PSMZ32", kPsmZ32, 32, 0},   {"PSMZ24", kPsmZ24, 24, 0},   {"PSMZ16", kPsmZ16, 16, 0},
    {"PSMZ16S", kPsmZ16s, 16, 0},
};

u32 mask(u32 bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// A value that differs from pixel to pixel in every format width.
u32 pattern(int x, int y, u32 salt) {
  u32 h = static_cast<u32>(x) * 0x9E3779B1u ^ static_cast<u32>(y) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

// The raw element of the storage at a figure's address, read byte-wise from the
// little-endian words.
u32 rawElement(const GsMemory& m, u32 unitBits, u32 element) {
  const auto* bytes = reinterpret_cast<const u8*>(m.words());
  switch (unitBits) {
    case 32: return m.words()[element];
    case 16: return bytes[element * 2] | bytes[element * 2 + 1] << 8;
    case 8: return bytes[element];
    default: return (bytes[element / 2] >> ((element & 1) * 4)) & 0xF;
  }
}

}  // namespace

// Each pixel written through GsMemory lands where the hardware's page and block
// figures put it, for several bases and widths, over two pages across and two
// down (page and block borders, and the next row of pages).
TEST(GsMemory, PixelsLandWhereThePageFiguresPutThem) {
  auto memory = std::make_unique<GsMemory>();
  struct Buffer {
    u16 bp, bw;
  };
  const Buffer buffers[] = {{0, 2}, {96, 4}, {16352, 6}};
  for (const Mode& mode : kModes) {
    const figures::Figure& f = figures::figureOf(mode.psm);
    for (const Buffer& b : buffers) {
      int mismatches = 0;
      for (int y = 0; y < 2 * f.pageH; ++y) {
        for (int x = 0; x < 2 * f.pageW; ++x) {
          const u32 value = pattern(x, y, mode.psm) & mask(mode.bits);
          memory->write(mode.psm, b.bp, b.bw, x, y, value);
          const u32 element = figures::refElement(mode.psm, b.bp, b.bw, x, y);
          const u32 stored = (rawElement(*memory, static_cast<u32>(f.unitBits), element) >> mode.shift) & mask(mode.bits);
          if (stored != value && ++mismatches <= 3) {
            ADD_FAILURE() << mode.name << " bp " << b.bp << " bw " << b.bw << " (" << x << ", " << y << ")";
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << mode.name;
    }
  }
}

TEST(GsMemory, PublishedPlacementOfPsmct32Pixels) {
  auto memory = std::make_unique<GsMemory>();
  const struct {
    int x, y;
    u32 word;
  } cases[] = {
      {0, 0, 0},          // first word of block 0
      {8, 0, 64},         // the next block to the right is block 1
      {0, 8, 128},        // the block below is block 2
      {63, 31, 2047},     // last pixel of the page: last word of block 31
      {64, 0, 2048},      // next page across (width 2 pages)
      {0, 32, 2 * 2048},  // first page of the next row of pages
  };
  for (const auto& c : cases) {
    memory->write(kPsmCt32, 0, 2, c.x, c.y, 0xA5000000u + c.word);
    EXPECT_EQ(memory->words()[c.word], 0xA5000000u + c.word) << c.x << ", " << c.y;
  }
}

// Sub-word elements are little-endian halves, bytes and nibbles of the words.
TEST(GsMemory, SmallElementsArePartsOfLittleEndianWords) {
  auto memory = std::make_unique<GsMemory>();
  memory->write(kPsmCt16, 0, 1, 0, 0, 0x1234);  // halfword 0: low half of word 0
  memory->write(kPsmCt16, 0, 1, 8, 0, 0xABCD);  // halfword 1: high half
  EXPECT_EQ(memory->words()[0], 0xABCD1234u);
  memory->write(kPsmT8, 0, 2, 0, 0, 0x11);  // byte 0
  memory->write(kPsmT8, 0, 2, 4, 2, 0x22);  // byte 1: rows 0 and 2 share words, shifted by 4
  memory->write(kPsmT8, 0, 2, 8, 0, 0x33);  // byte 2
  memory->write(kPsmT8, 0, 2, 12, 2, 0x44);  // byte 3
  EXPECT_EQ(memory->words()[0], 0x44332211u);
  memory->write(kPsmT4, 0, 2, 0, 0, 0x5);  // nibble 0: low half of byte 0
  memory->write(kPsmT4, 0, 2, 4, 2, 0xC);  // nibble 1: high half of byte 0
  EXPECT_EQ(memory->words()[0] & 0xFF, 0xC5u);
  EXPECT_EQ(memory->read(kPsmT4, 0, 2, 0, 0), 0x5u);
  EXPECT_EQ(memory->read(kPsmT4, 0, 2, 4, 2), 0xCu);
}

// Every format round-trips a region of three pages across and two down, with
// the value cut to the format's width, and leaves the rest of memory alone.
TEST(GsMemory, EveryFormatRoundTripsThroughWriteAndRead) {
  for (const Mode& mode : kModes) {
    auto memory = std::make_unique<GsMemory>();
    const figures::Figure& f = figures::figureOf(mode.psm);
    const u16 bp = 64;
    const u16 bw = 8;
    for (int y = 0; y < 2 * f.pageH; ++y) {
      for (int x = 0; x < 3 * f.pageW; ++x) memory->write(mode.psm, bp, bw, x, y, pattern(x, y, 7));
    }
    int mismatches = 0;
    for (int y = 0; y < 2 * f.pageH; ++y) {
      for (int x = 0; x < 3 * f.pageW; ++x) {
        const u32 got = memory->read(mode.psm, bp, bw, x, y);
        if (got != (pattern(x, y, 7) & mask(mode.bits)) && ++mismatches <= 3) {
          ADD_FAILURE() << mode.name << " (" << x << ", " << y << "): " << std::hex << got;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << mode.name;
    // Nothing before the buffer's base block was touched.
    for (u32 w = 0; w < bp * 64u; ++w) ASSERT_EQ(memory->words()[w], 0u) << mode.name << " word " << w;
    EXPECT_EQ(memory->words()[GsMemory::kWords], 0u) << "spare word";
  }
}

TEST(GsMemory, TemplateAndRunTimeFormsAgree) {
  auto memory = std::make_unique<GsMemory>();
  memory->write<kPsmCt16s>(32, 3, 70, 9, 0xBEEF);
  EXPECT_EQ(memory->read(kPsmCt16s, 32, 3, 70, 9), 0xBEEFu);
  memory->write(kPsmT4hh, 32, 3, 5, 5, 0xF);
  EXPECT_EQ(memory->read<kPsmT4hh>(32, 3, 5, 5), 0xFu);
}

TEST(GsMemory, UndefinedModesReadZeroAndWriteNothing) {
  auto memory = std::make_unique<GsMemory>();
  memory->write(kPsmCt32, 0, 1, 0, 0, 0x12345678);
  for (u32 psm : {0x03u, 0x09u, 0x12u, 0x3Fu}) {
    EXPECT_EQ(memory->read(psm, 0, 1, 0, 0), 0u) << psm;
    memory->write(psm, 0, 1, 0, 0, 0);
  }
  EXPECT_EQ(memory->words()[0], 0x12345678u);
}

// Addresses wrap at the end of the 4 MiB, in every unit; the spare word is
// never reached by a pixel.
TEST(GsMemory, AddressesWrapAtTheEndOfMemory) {
  auto memory = std::make_unique<GsMemory>();
  // Base block 16,383: the pixel at (8, 0) is in block 16,383 + 1, which is block 0.
  memory->write(kPsmCt32, 16383, 1, 8, 0, 0xCAFEF00D);
  EXPECT_EQ(memory->words()[0], 0xCAFEF00Du);
  memory->write(kPsmCt16, 16383, 1, 16, 0, 0x7777);  // block 2 of the page: 16,385 = 1
  EXPECT_EQ(memory->words()[64] & 0xFFFF, 0x7777u);
  memory->write(kPsmT4, 16383, 2, 32, 0, 0x9);  // block 2: 16,385 = 1
  EXPECT_EQ(memory->words()[64] & 0xF, 0x9u);
  // Far coordinates wrap with the page number: a negative y is a huge one.
  memory->write(kPsmCt32, 0, 1, 0, -32, 0x600D);
  EXPECT_EQ(memory->read(kPsmCt32, 0, 1, 0, -32), 0x600Du);
  EXPECT_EQ(memory->words()[GsMemory::kWords], 0u);
}

// Identities between formats that the hardware guarantees.
TEST(GsMemory, Psmct24IsTheLow24BitsOfPsmct32) {
  auto memory = std::make_unique<GsMemory>();
  memory->write(kPsmCt32, 0, 1, 3, 4, 0x80ABCDEF);
  EXPECT_EQ(memory->read(kPsmCt24, 0, 1, 3, 4), 0xABCDEFu);
  memory->write(kPsmCt24, 0, 1, 3, 4, 0xFF123456);  // the top byte is kept
  EXPECT_EQ(memory->read(kPsmCt32, 0, 1, 3, 4), 0x80123456u);
  memory->write(kPsmZ32, 0, 1, 3, 4, 0x01020304);
  EXPECT_EQ(memory->read(kPsmZ24, 0, 1, 3, 4), 0x020304u);
}

TEST(GsMemory, HighFormatsLiveInTheTopBitsOfPsmct32Words) {
  auto memory = std::make_unique<GsMemory>();
  const struct {
    u32 psm;
    u32 value;
    u32 word;  // the PSMCT32 word after writing value over 0x12345678
  } cases[] = {
      {kPsmT8h, 0xAB, 0xAB345678},
      {kPsmT4hl, 0xC, 0x1C345678},
      {kPsmT4hh, 0xC, 0xC2345678},
  };
  for (const auto& c : cases) {
    for (int x : {0, 9, 63}) {
      memory->write(kPsmCt32, 32, 2, x, 17, 0x12345678);
      EXPECT_EQ(memory->read(c.psm, 32, 2, x, 17), c.psm == kPsmT8h ? 0x12u : c.psm == kPsmT4hl ? 0x2u : 0x1u);
      memory->write(c.psm, 32, 2, x, 17, c.value | 0xFFFFFF00);  // bits above the texel are ignored
      EXPECT_EQ(memory->read(kPsmCt32, 32, 2, x, 17), c.word) << c.psm << " x " << x;
      EXPECT_EQ(memory->read(c.psm, 32, 2, x, 17), c.value);
    }
  }
}

// A depth format is its colour format with its own block order: the depth pixel
// in the block numbered b of the depth figure is the colour pixel at the same
// place in the block numbered b of the colour figure.
TEST(GsMemory, DepthFormatsAreColourFormatsWithTheirOwnBlockOrder) {
  const struct {
    u32 depth, colour;
    int blockW, blockH, across, down;
    const int* depthBlocks;
    const int* colourBlocks;
  } pairs[] = {
      {kPsmZ32, kPsmCt32, 8, 8, 8, 4, &figures::kPsmz32Blocks[0][0], &figures::kPsmct32Blocks[0][0]},
      {kPsmZ24, kPsmCt24, 8, 8, 8, 4, &figures::kPsmz32Blocks[0][0], &figures::kPsmct32Blocks[0][0]},
      {kPsmZ16, kPsmCt16, 16, 8, 4, 8, &figures::kPsmz16Blocks[0][0], &figures::kPsmct16Blocks[0][0]},
      {kPsmZ16s, kPsmCt16s, 16, 8, 4, 8, &figures::kPsmz16sBlocks[0][0], &figures::kPsmct16sBlocks[0][0]},
  };
  for (const auto& p : pairs) {
    auto memory = std::make_unique<GsMemory>();
    const int pageW = p.blockW * p.across;
    const int pageH = p.blockH * p.down;
    for (int y = 0; y < pageH; ++y) {
      for (int x = 0; x < pageW; ++x) memory->write(p.depth, 32, 1, x, y, pattern(x, y, 3));
    }
    for (int by = 0; by < p.down; ++by) {
      for (int bx = 0; bx < p.across; ++bx) {
        const int block = p.depthBlocks[by * p.across + bx];
        int cx = 0;
        int cy = 0;
        for (int i = 0; i < p.across * p.down; ++i) {
          if (p.colourBlocks[i] == block) {
            cx = i % p.across;
            cy = i / p.across;
          }
        }
        for (int y = 0; y < p.blockH; ++y) {
          for (int x = 0; x < p.blockW; ++x) {
            ASSERT_EQ(memory->read(p.colour, 32, 1, cx * p.blockW + x, cy * p.blockH + y),
                      memory->read(p.depth, 32, 1, bx * p.blockW + x, by * p.blockH + y))
                << p.depth << " block " << block;
          }
        }
      }
    }
  }
}
