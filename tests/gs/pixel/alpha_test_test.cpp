// The alpha test: every ATST around AREF under every AFAIL, with what each
// failure still writes, and its meeting with the destination alpha test.
#include <gtest/gtest.h>

#include "pixel_kit.h"

namespace {

using namespace testing_support;

constexpr int kX = 5, kY = 17;
constexpr u32 kRef = 0x40;
constexpr u32 kOldFrame = 0x9C000000;
constexpr u32 kOldDepth = 7, kNewDepth = 0x99;

struct Writes {
  bool colour, ownAlpha, depth;
};

TEST(AlphaTest, EveryTestAroundTheReferenceUnderEveryFailAction) {
  struct Atst {
    u32 atst;
    bool below, equal, above;  // passes with an alpha below, equal to, above AREF
  };
  const Atst tests[] = {
      {GsTest::kAtstNever, false, false, false}, {GsTest::kAtstAlways, true, true, true},
      {GsTest::kAtstLess, true, false, false},   {GsTest::kAtstLequal, true, true, false},
      {GsTest::kAtstEqual, false, true, false},  {GsTest::kAtstGequal, false, true, true},
      {GsTest::kAtstGreater, false, false, true}, {GsTest::kAtstNotequal, true, false, true},
  };
  // What a failing pixel writes under each AFAIL; a passing one writes all.
  const Writes failing[] = {
      {false, false, false},  // KEEP
      {true, true, false},    // FB_ONLY
      {false, false, true},   // ZB_ONLY
      {true, false, false},   // RGB_ONLY
  };
  PixelGs fixture;
  for (const Atst& t : tests) {
    for (u32 afail = 0; afail < 4; ++afail) {
      DrawRegisters regs;
      regs.test = {.ate = 1, .atst = t.atst, .aref = kRef, .afail = afail, .zte = 1, .ztst = GsTest::kZtstAlways};
      const GsPrimitive p = regs.primitive();
      const bool pass[] = {t.below, t.equal, t.above};
      for (u32 i = 0; i < 3; ++i) {
        const u32 alpha = kRef - 1 + i;
        const Writes w = pass[i] ? Writes{true, true, true} : failing[afail];
        fixture.setFrameWord(p, kX, kY, kOldFrame);
        fixture.setDepthElement(p, kX, kY, kOldDepth);
        const u64 before = pixelsWritten;
        fixture.draw(p, kX, kY, rgba(1, 2, 3, alpha), kNewDepth);
        const u32 frame = !w.colour ? kOldFrame : rgba(1, 2, 3, w.ownAlpha ? alpha : kOldFrame >> 24);
        EXPECT_EQ(fixture.frameWord(p, kX, kY), frame) << "atst " << t.atst << " afail " << afail << " A " << alpha;
        EXPECT_EQ(pixelsWritten - before, w.colour ? 1u : 0u) << "atst " << t.atst << " afail " << afail;
        EXPECT_EQ(fixture.depthElement(p, kX, kY), w.depth ? kNewDepth : kOldDepth)
            << "atst " << t.atst << " afail " << afail << " A " << alpha;
      }
    }
  }
}

// References at the ends of the range: LESS 0 and GREATER 255 fail every
// alpha, GEQUAL 0 passes every one.
TEST(AlphaTest, ReferencesAtTheEnds) {
  struct Row {
    u32 atst, aref, passing;
  };
  const Row rows[] = {{GsTest::kAtstLess, 0, 0}, {GsTest::kAtstGreater, 255, 0}, {GsTest::kAtstGequal, 0, 256}};
  PixelGs fixture;
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.test = {.ate = 1, .atst = row.atst, .aref = row.aref, .afail = GsTest::kAfailKeep};
    const GsPrimitive p = regs.primitive();
    const u64 before = pixelsWritten;
    for (u32 a = 0; a < 256; ++a) fixture.draw(p, static_cast<int>(a), kY, rgba(1, 2, 3, a));
    EXPECT_EQ(pixelsWritten - before, row.passing) << row.atst;
  }
}

// ZB_ONLY keeps the depth write of a failing pixel, but a failed destination
// alpha test afterwards drops it too.
TEST(AlphaTest, ZbOnlyThenFailedDestinationAlphaWritesNothing) {
  PixelGs fixture;
  for (u32 bit31 = 0; bit31 < 2; ++bit31) {
    DrawRegisters regs;
    regs.test = {.ate = 1, .atst = GsTest::kAtstNever, .afail = GsTest::kAfailZbOnly, .date = 1, .datm = 1,
                 .zte = 1, .ztst = GsTest::kZtstAlways};
    const GsPrimitive p = regs.primitive();
    const u32 dst = 0x00ABCDEF | bit31 << 31;
    fixture.setFrameWord(p, kX, kY, dst);
    fixture.setDepthElement(p, kX, kY, kOldDepth);
    const u64 before = pixelsWritten;
    fixture.draw(p, kX, kY, 0xFF000000, kNewDepth);
    EXPECT_EQ(fixture.frameWord(p, kX, kY), dst);
    EXPECT_EQ(pixelsWritten, before);
    EXPECT_EQ(fixture.depthElement(p, kX, kY), bit31 ? kNewDepth : kOldDepth) << bit31;
  }
}

// The test sees the alpha before FBA.
TEST(AlphaTest, FbaComesAfterTheTest) {
  PixelGs fixture;
  DrawRegisters regs;
  regs.fba = 1;
  regs.test = {.ate = 1, .atst = GsTest::kAtstEqual, .aref = 0x7F, .afail = GsTest::kAfailKeep};
  const GsPrimitive p = regs.primitive();
  fixture.draw(p, kX, kY, rgba(1, 2, 3, 0x7F));
  EXPECT_EQ(fixture.frameWord(p, kX, kY), rgba(1, 2, 3, 0xFF));
}

}  // namespace
