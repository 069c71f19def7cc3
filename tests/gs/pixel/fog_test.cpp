// Fog: R, G, B towards FOGCOL by the coefficient, divided by 256; the alpha
// untouched, for the alpha test and the store alike.
#include <gtest/gtest.h>

#include "pixel_kit.h"

namespace {

using namespace testing_support;

constexpr int kX = 40, kY = 3;

TEST(Fog, BlendsTowardsTheFogColour) {
  struct Row {
    u32 colour, fogcol;
    u8 f;
    u32 stored;
  };
  const Row rows[] = {
      {rgba(255, 128, 1, 0x33), rgba(9, 200, 77, 0), 255, rgba(254, 127, 0, 0x33)},  // 255: one lower
      {rgba(0, 0, 0, 0x33), rgba(9, 200, 77, 0), 255, rgba(0, 0, 0, 0x33)},
      {rgba(12, 34, 56, 0x80), rgba(255, 0, 10, 0), 0, rgba(254, 0, 9, 0x80)},   // 0: the fog colour less one
      {rgba(255, 255, 255, 0xFF), rgba(0, 0, 0, 0), 128, rgba(127, 127, 127, 0xFF)},
      {rgba(0, 0, 0, 0), rgba(255, 255, 255, 0), 128, rgba(126, 126, 126, 0)},  // 127 x 255 >> 8
  };
  PixelGs fixture;
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.prim = kPrimFge;
    regs.fogR = row.fogcol & 0xFF;
    regs.fogG = (row.fogcol >> 8) & 0xFF;
    regs.fogB = (row.fogcol >> 16) & 0xFF;
    const GsPrimitive p = regs.primitive();
    fixture.draw(p, kX, kY, row.colour, 0, row.f);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), row.stored) << std::hex << row.colour << " F " << std::dec << +row.f;
  }
}

// A fogged alpha of 0x40 passes GEQUAL 0x40 and is stored as it came (with
// FBA's bit 7).
TEST(Fog, AlphaIsUntouched) {
  PixelGs fixture;
  for (u32 fba = 0; fba < 2; ++fba) {
    DrawRegisters regs;
    regs.prim = kPrimFge;
    regs.fba = fba;
    regs.test = {.ate = 1, .atst = GsTest::kAtstGequal, .aref = 0x40, .afail = GsTest::kAfailKeep};
    const GsPrimitive p = regs.primitive();
    fixture.draw(p, kX, kY, rgba(100, 100, 100, 0x40), 0, 0);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), rgba(0, 0, 0, fba ? 0xC0 : 0x40)) << fba;
  }
}

}  // namespace
