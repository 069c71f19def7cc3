// The colour stage: the blend's rounding and range, the selectors, PABE,
// COLCLAMP, FBA, the destination alpha test, the PSMCT24 rules, the RGB-only
// merge and the frame mask.
#include <gtest/gtest.h>

#include "pixel_kit.h"

namespace {

using namespace testing_support;

constexpr int kX = 13, kY = 6;

// The stored red channel for source red cs with alpha as over a destination
// red cd with alpha ad.
TEST(ColourOutput, BlendEdges) {
  struct Row {
    AlphaFields alpha;
    u32 colclamp, pabe, fpsm;
    u32 cs, as, cd, ad;
    u32 stored;
  };
  const u32 ct32 = kPsmCt32, ct24 = kPsmCt24;
  const Row rows[] = {
      // (Cs - Cd) x FIX >> 7 + Cd: the shift rounds toward minus infinity.
      {{0, 1, 2, 1, 1}, 1, 0, ct32, 0, 0, 1, 0, 0},
      {{0, 1, 2, 1, 127}, 1, 0, ct32, 0, 0, 255, 0, 1},  // -254, not -253
      {{0, 1, 2, 1, 0x80}, 1, 0, ct32, 77, 0, 200, 0, 77},
      // (Cs - Cd) x As + Cd reaches 508: clamped, or its low byte.
      {{0, 1, 0, 1, 0}, 1, 0, ct32, 255, 255, 0, 0, 255},
      {{0, 1, 0, 1, 0}, 0, 0, ct32, 255, 255, 0, 0, 252},
      // (Cs - Cd) x FIX >> 7 + 0 = -1.
      {{0, 1, 2, 2, 0x80}, 0, 0, ct32, 0, 0, 1, 0, 255},
      {{0, 1, 2, 2, 0x80}, 1, 0, ct32, 0, 0, 1, 0, 0},
      // Selector 3: A as 0, C as FIX.
      {{3, 1, 2, 1, 0x80}, 1, 0, ct32, 50, 0, 100, 0, 0},
      {{0, 1, 3, 1, 0x40}, 1, 0, ct32, 200, 0, 100, 0, 150},
      // PABE: only a source alpha with bit 7 set is blended (to Cd here).
      {{0, 1, 2, 1, 0}, 1, 1, ct32, 200, 0x7F, 100, 0, 200},
      {{0, 1, 2, 1, 0}, 1, 1, ct32, 200, 0x80, 100, 0, 100},
      // C = Ad: the destination's alpha, 0x80 for PSMCT24 whatever it holds.
      {{0, 1, 1, 1, 0}, 1, 0, ct32, 200, 0, 100, 0, 100},
      {{0, 1, 1, 1, 0}, 1, 0, ct32, 200, 0, 100, 0x40, 150},
      {{0, 1, 1, 1, 0}, 1, 0, ct24, 200, 0, 100, 0, 200},
      {{0, 1, 1, 1, 0}, 1, 0, ct24, 200, 0, 100, 0x40, 200},
  };
  PixelGs fixture;
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.prim = kPrimAbe;
    regs.alpha = row.alpha;
    regs.colclamp = row.colclamp;
    regs.pabe = row.pabe;
    regs.frame.psm = row.fpsm;
    const GsPrimitive p = regs.primitive();
    fixture.setFrameWord(p, kX, kY, rgba(row.cd, 0, 0, row.ad));
    fixture.draw(p, kX, kY, rgba(row.cs, 0, 0, row.as));
    EXPECT_EQ(fixture.frameWord(p, kX, kY) & 0xFF, row.stored)
        << row.alpha.a << row.alpha.b << row.alpha.c << row.alpha.d << " fix " << row.alpha.fix << " Cs " << row.cs
        << " Cd " << row.cd << " clamp " << row.colclamp;
  }
}

// DATE drops a pixel whose destination bit 31 differs from DATM: nothing is
// stored, counted or depth-written.
TEST(ColourOutput, DestinationAlphaTest) {
  PixelGs fixture;
  for (u32 datm = 0; datm < 2; ++datm) {
    for (u32 bit31 = 0; bit31 < 2; ++bit31) {
      DrawRegisters regs;
      regs.test = {.date = 1, .datm = datm, .zte = 1, .ztst = GsTest::kZtstAlways};
      const GsPrimitive p = regs.primitive();
      const u32 dst = 0x11223344 | bit31 << 31;
      fixture.setFrameWord(p, kX, kY, dst);
      fixture.setDepthElement(p, kX, kY, 0);
      const u64 before = pixelsWritten;
      fixture.draw(p, kX, kY, 0x40506070, 0x1234);
      const bool drawn = datm == bit31;
      EXPECT_EQ(fixture.frameWord(p, kX, kY), drawn ? 0x40506070 : dst) << datm << bit31;
      EXPECT_EQ(fixture.depthElement(p, kX, kY), drawn ? 0x1234u : 0u) << datm << bit31;
      EXPECT_EQ(pixelsWritten - before, drawn ? 1u : 0u) << datm << bit31;
    }
  }
}

// A PSMCT24 frame keeps the destination's bits 24-31 on every store, with FBA
// and a zero frame mask too, and has no destination alpha to test.
TEST(ColourOutput, Psmct24KeepsTheTopByte) {
  PixelGs fixture;
  for (u32 dst : {0xAB112233u, 0x2B112233u}) {
    DrawRegisters regs;
    regs.frame.psm = kPsmCt24;
    regs.fba = 1;
    regs.test = {.date = 1, .datm = 0};
    const GsPrimitive p = regs.primitive();
    fixture.setFrameWord(p, kX, kY, dst);
    fixture.draw(p, kX, kY, 0x00445566);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), (dst & 0xFF000000) | 0x445566) << std::hex << dst;
  }
}

// FBA sets bit 7 of the stored alpha; the RGB-only merge keeps the
// destination's alpha byte, FBA or not.
TEST(ColourOutput, FbaAndRgbOnly) {
  struct Row {
    u32 fba, rgbOnly, alpha, stored;
  };
  const Row rows[] = {
      {1, 0, 0x00, 0x80}, {1, 0, 0x80, 0x80}, {1, 0, 0x7F, 0xFF}, {0, 0, 0x00, 0x00},
      {0, 1, 0x42, 0x9C}, {1, 1, 0x00, 0x9C},
  };
  PixelGs fixture;
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.fba = row.fba;
    // Every pixel fails the alpha test; RGB_ONLY keeps the old alpha and
    // writes no depth, FB_ONLY stores the whole word.
    regs.test = {.ate = 1, .atst = GsTest::kAtstNever, .afail = row.rgbOnly ? GsTest::kAfailRgbOnly : GsTest::kAfailFbOnly,
                 .zte = 1, .ztst = GsTest::kZtstAlways};
    const GsPrimitive p = regs.primitive();
    fixture.setFrameWord(p, kX, kY, 0x9C000000);
    fixture.setDepthElement(p, kX, kY, 7);
    const u64 before = pixelsWritten;
    fixture.draw(p, kX, kY, rgba(1, 2, 3, row.alpha), 0x99);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), rgba(1, 2, 3, row.stored)) << row.fba << row.rgbOnly << row.alpha;
    EXPECT_EQ(pixelsWritten - before, 1u);
    EXPECT_EQ(fixture.depthElement(p, kX, kY), 7u);
  }
}

// FBMSK keeps the destination's bits; a mask of all ones still stores (the
// same word) and counts.
TEST(ColourOutput, FrameMask) {
  PixelGs fixture;
  for (u32 mask : {0xFFFFFFFFu, 0x00FF00F0u, 0u}) {
    DrawRegisters regs;
    regs.frame.fbmsk = mask;
    const GsPrimitive p = regs.primitive();
    fixture.setFrameWord(p, kX, kY, 0x12345678);
    const u64 before = pixelsWritten;
    fixture.draw(p, kX, kY, 0xA0B0C0D0);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), (0xA0B0C0D0 & ~mask) | (0x12345678 & mask)) << std::hex << mask;
    EXPECT_EQ(pixelsWritten - before, 1u);
  }
}

// A depth format used as the frame is addressed and written as PSMCT32 (t32
// layout, all 32 bits), its destination alpha read in full.
TEST(ColourOutput, DepthFormatFrameIsWrittenAsPsmct32) {
  PixelGs fixture;
  DrawRegisters regs;
  regs.prim = kPrimAbe;
  regs.frame.psm = kPsmZ24;
  regs.alpha = {0, 1, 1, 1, 0};  // (Cs - Cd) x Ad + Cd
  regs.colclamp = 1;
  const GsPrimitive p = regs.primitive();
  fixture.setFrameWord(p, kX, kY, rgba(100, 0, 0, 0x40));
  fixture.draw(p, kX, kY, rgba(200, 0, 0, 0xEE));
  EXPECT_EQ(fixture.frameWord(p, kX, kY), rgba(150, 0, 0, 0xEE));
  EXPECT_EQ(fixture.gs->memory.read(kPsmZ32, 0, 1, kX, kY), 0u);  // not the depth layout
}

}  // namespace
