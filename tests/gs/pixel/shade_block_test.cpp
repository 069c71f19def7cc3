// The 8-pixel kernel called directly on one group: which lanes it reads and
// writes, where it ends early, the lane masks of the alpha test, DATE and
// PABE, the conversions of the block's values, and the order of its stores.
// Pages closed to the processor show what a lane must not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel_group.h"

namespace {

using namespace testing_support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Key 0x3C (fog, alpha test, depth test, blend) where every stage lets every
// lane through: a 128-pixel PSMCT32 frame at page 0, PSMZ32 depth at page 256.
DrawRegisters everyStage() {
  DrawRegisters r;
  r.prim = kPrimFge | kPrimAbe | kPrimIip;
  r.frame = {.fbp = 0, .fbw = 2};
  r.zbuf = {.zbp = 256, .psm = kPsmZ32};
  r.test = {.ate = 1, .atst = GsTest::kAtstAlways, .zte = 1, .ztst = GsTest::kZtstGequal};
  r.alpha = {0, 1, 2, 1, 0x40};
  return r;
}

void fillPassingBlock(Group& t) {
  for (int i = 0; i < PixelBlock::kLanes; ++i) {
    t.block.z[i] = 1000 + i;
    t.block.R[i] = t.block.G[i] = t.block.B[i] = 100;
    t.block.A[i] = 0x80;
    t.block.fog[i] = 200;
  }
}

// The lanes from count on lie in the next page of the frame and of the depth
// buffer, whose host pages are closed: the group reads and writes lanes below
// count alone, though the block's upper lanes hold values that would pass
// every test.
TEST(ShadeBlock, ShortGroupsTouchOnlyTheirLanes) {
  const GsPrimitive p = everyStage().primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x3Cu);
  for (const int count : {3, 1}) {
    Group t;
    fillPassingBlock(t);
    const int x = 64 - count;
    std::vector<u32> unread;
    for (int lane = count; lane < 8; ++lane) {
      unread.push_back(frameIndex(p, x + lane));
      unread.push_back(depthIndex(p, x + lane));
    }
    {
      const ClosedPages closed(t.g, unread);
      for (int lane = 0; lane < count; ++lane) {
        ASSERT_FALSE(closed.holds(frameIndex(p, x + lane)) || closed.holds(depthIndex(p, x + lane))) << lane;
      }
      EXPECT_TRUE(t.draw(p, x, count));
    }
    EXPECT_EQ(t.pixels, static_cast<u64>(count));
    for (int lane = 0; lane < 8; ++lane) {
      const bool drawn = lane < count;
      EXPECT_EQ(t.words()[frameIndex(p, x + lane)] != 0, drawn) << count << " lane " << lane;
      EXPECT_EQ(t.depth(p, x + lane), drawn ? 1000u + static_cast<u32>(lane) : 0u) << count << " lane " << lane;
    }
  }
}

// Each early end answers true with GS memory and the count unchanged; where
// a stage before the frame ends the group, the frame's page (and with ZTST
// NEVER the depth buffer's) is closed.
TEST(ShadeBlock, EarlyEnds) {
  struct Row {
    const char* what;
    void (*set)(DrawRegisters&);
    u32 depthWord, frameWord;
    bool closeFrame, closeDepth;
  };
  const Row rows[] = {
      {"ZTST NEVER", [](DrawRegisters& r) { r.test.ztst = GsTest::kZtstNever; }, 0, 0, true, true},
      {"every lane fails GEQUAL", [](DrawRegisters&) {}, 0xFFFFFFFF, 0, true, false},
      {"every lane fails the alpha test under KEEP",
       [](DrawRegisters& r) {
         r.test.atst = GsTest::kAtstNever;
         r.test.afail = GsTest::kAfailKeep;
       }, 0, 0, true,
       false},
      {"DATE fails everywhere", [](DrawRegisters& r) {
         r.test.date = 1;
         r.test.datm = 0;
       }, 0, 0x80000000, false,
       false},
  };
  constexpr int kX = 8;
  for (const Row& row : rows) {
    DrawRegisters regs = everyStage();
    row.set(regs);
    const GsPrimitive p = regs.primitive();
    Group t;
    fillPassingBlock(t);
    for (int lane = 0; lane < 8; ++lane) {
      t.words()[depthIndex(p, kX + lane)] = row.depthWord;
      t.words()[frameIndex(p, kX + lane)] = row.frameWord;
    }
    const std::vector<u32> before(t.words(), t.words() + GsMemory::kWords);
    std::vector<u32> unread;
    for (int lane = 0; lane < 8; ++lane) {
      if (row.closeFrame) unread.push_back(frameIndex(p, kX + lane));
      if (row.closeDepth) unread.push_back(depthIndex(p, kX + lane));
    }
    {
      const ClosedPages closed(t.g, unread);
      EXPECT_TRUE(t.draw(p, kX, 8)) << row.what;
    }
    EXPECT_EQ(t.pixels, 0u) << row.what;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), t.words())) << row.what;
  }
}

// Every lane fails the alpha test under ZB_ONLY: the destinations are read
// (DATE keeps the even lanes), no colour is stored or counted, and the depth
// of the DATE survivors is written.
TEST(ShadeBlock, ZbOnlyWritesTheDepthOfDateSurvivors) {
  DrawRegisters regs = everyStage();
  regs.prim = 0;
  regs.test = {.ate = 1, .atst = GsTest::kAtstNever, .afail = GsTest::kAfailZbOnly, .date = 1, .datm = 0, .zte = 1,
               .ztst = GsTest::kZtstAlways};
  const GsPrimitive p = regs.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x18u);
  Group t;
  fillPassingBlock(t);
  for (int lane = 0; lane < 8; ++lane) t.words()[frameIndex(p, lane)] = lane % 2 ? 0x80123456 : 0x00123456;
  EXPECT_TRUE(t.draw(p, 0, 8));
  EXPECT_EQ(t.pixels, 0u);
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(t.words()[frameIndex(p, lane)], lane % 2 ? 0x80123456u : 0x00123456u) << lane;
    EXPECT_EQ(t.depth(p, lane), lane % 2 ? 0u : 1000u + static_cast<u32>(lane)) << lane;
  }
}

// RGB_ONLY with alphas 0x7F and 0x80 in turn against AREF 0x80 (GEQUAL): the
// passing lanes store their whole word and depth, the failing ones R, G, B
// under the destination's alpha and no depth; all eight are counted.
TEST(ShadeBlock, RgbOnlyMixedLanes) {
  DrawRegisters regs = everyStage();
  regs.prim = kPrimIip;
  regs.test = {.ate = 1, .atst = GsTest::kAtstGequal, .aref = 0x80, .afail = GsTest::kAfailRgbOnly, .zte = 1,
               .ztst = GsTest::kZtstAlways};
  const GsPrimitive p = regs.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x18u);
  Group t;
  fillPassingBlock(t);
  for (int lane = 0; lane < 8; ++lane) {
    t.block.A[lane] = lane % 2 ? 0x80 : 0x7F;
    t.words()[frameIndex(p, lane)] = 0xAB000000;
  }
  EXPECT_TRUE(t.draw(p, 0, 8));
  EXPECT_EQ(t.pixels, 8u);
  for (int lane = 0; lane < 8; ++lane) {
    const bool passes = lane % 2 == 1;
    EXPECT_EQ(t.words()[frameIndex(p, lane)], passes ? 0x80646464u : 0xAB646464u) << lane;
    EXPECT_EQ(t.depth(p, lane), passes ? 1000u + static_cast<u32>(lane) : 0u) << lane;
  }
}

// PABE: a lane of alpha 0x7F keeps its colour, one of 0x80 is blended:
// (Cs x FIX 0x40 >> 7) + Cd = 100 / 2 + 20.
TEST(ShadeBlock, PabeChoosesPerLane) {
  DrawRegisters regs;
  regs.prim = kPrimAbe | kPrimIip;
  regs.pabe = 1;
  regs.alpha = {0, 2, 2, 1, 0x40};
  const GsPrimitive p = regs.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x20u);
  Group t;
  fillPassingBlock(t);
  for (int lane = 0; lane < 8; ++lane) {
    t.block.A[lane] = lane % 2 ? 0x80 : 0x7F;
    t.words()[frameIndex(p, lane)] = rgba(20, 20, 20, 0);
  }
  EXPECT_TRUE(t.draw(p, 0, 8));
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(t.words()[frameIndex(p, lane)], lane % 2 ? rgba(70, 70, 70, 0x80) : rgba(100, 100, 100, 0x7F)) << lane;
  }
}

// The block's colours, depths and fog values as the lanes convert them.
TEST(ShadeBlock, Conversions) {
  {
    DrawRegisters regs;
    regs.prim = kPrimIip;
    regs.zbuf = {.zbp = 256, .psm = kPsmZ32};
    regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
    const GsPrimitive p = regs.primitive();
    Group t;
    const float colours[8] = {254.5f, 254.4f, -0.6f, 300.0f, kNaN, 0.49f, 0.5f, 255.6f};
    const u32 channels[8] = {255, 254, 0, 255, 0, 0, 1, 255};
    const double depths[8] = {4294967295.0, 0.999, -5.0, 70000.7, std::nan(""), 1234.9, 1e12, -0.0};
    const u32 values[8] = {0xFFFFFF00, 0, 0, 70000, 0, 1234, 0xFFFFFF00, 0};
    std::copy_n(colours, 8, t.block.R);
    std::copy_n(colours, 8, t.block.A);
    std::copy_n(depths, 8, t.block.z);
    EXPECT_TRUE(t.draw(p, 0, 8));
    for (int lane = 0; lane < 8; ++lane) {
      EXPECT_EQ(t.words()[frameIndex(p, lane)], rgba(channels[lane], 0, 0, channels[lane])) << colours[lane];
      EXPECT_EQ(t.depth(p, lane), values[lane]) << depths[lane];
    }
    // Under PSMZ16 the same depths end at zmax: 70000.7 is stored as 0xFFFF.
    regs.zbuf.psm = kPsmZ16;
    const GsPrimitive p16 = regs.primitive();
    EXPECT_TRUE(t.draw(p16, 0, 8));
    const u32 values16[8] = {0xFFFF, 0, 0, 0xFFFF, 0, 1234, 0xFFFF, 0};
    for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(t.depth(p16, lane), values16[lane]) << depths[lane];
  }
  // Fog of a white pixel towards black: F x 255 >> 8.
  DrawRegisters regs;
  regs.prim = kPrimFge;
  const GsPrimitive p = regs.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x04u);
  Group t;
  t.flat = flatVertex(0xFFFFFFFF);
  const float fogs[8] = {255.9f, 127.9f, -1.0f, kNaN, 254.99f, 0.99f, 300.0f, 128.0f};
  const u32 fogged[8] = {254, 126, 0, 0, 253, 0, 254, 127};
  std::copy_n(fogs, 8, t.block.fog);
  EXPECT_TRUE(t.draw(p, 0, 8));
  for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(t.words()[frameIndex(p, lane)] & 0xFF, fogged[lane]) << fogs[lane];
}

// A hand-made row whose depth element of column c is the frame word of column
// c + 3: lane 2's depth lands on lane 5's colour word after it, since every
// colour store of the group comes first. PSMZ24 keeps the top byte of the word
// as it is at the depth store: the colour's there, 0xAB past the frame's words.
TEST(ShadeBlock, ColourStoresComeBeforeDepthStores) {
  DrawRegisters regs;
  regs.zbuf = {.zbp = 256, .psm = kPsmZ24};
  regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  const GsPrimitive p = regs.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x10u);
  static u16 identity[64 + 2];
  for (u16 i = 0; i < 64; ++i) identity[i] = i;
  constexpr u32 kBase = 0x1000, kShift = 3;
  const RowAddress row{{kBase, 2048, 0xFFFFF, 0, identity}, {kBase + kShift, 2048, 0xFFFFF, 0, identity}};
  Group t;
  t.flat = flatVertex(0x44C1B2A3);
  for (int lane = 0; lane < 8; ++lane) t.block.z[lane] = 0x100 + lane;
  for (u32 i = kBase; i < kBase + 8 + kShift; ++i) t.words()[i] = 0xAB000000 | i;
  EXPECT_TRUE(t.draw(p, 0, 8, &row));
  for (u32 i = kBase; i < kBase + kShift; ++i) EXPECT_EQ(t.words()[i], 0x44C1B2A3u) << i;
  for (u32 lane = 0; lane < 8; ++lane) {
    const u32 top = lane + kShift < 8 ? 0x44000000 : 0xAB000000;
    EXPECT_EQ(t.words()[kBase + kShift + lane], top | (0x100 + lane)) << lane;
  }
}

}  // namespace
