// The dispatch tables: every entry set, the FST-without-TME fold, one distinct
// instance per key of each frame width in both tables, and the kick's choice
// by key.
#include <gtest/gtest.h>

#include <set>

#include "gs/pixel/draw_pixel.h"
#include "gs/pixel/draw_span.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;

TEST(PixelTables, NoEntryIsNull) {
  for (PixelKey k = 0; k < pixel_key::kCount; ++k) {
    EXPECT_NE(pixelFunctions[k], nullptr) << k;
    EXPECT_NE(spanFunctions[k], nullptr) << k;
  }
}

TEST(PixelTables, FstWithoutTmeTakesTheUntexturedInstance) {
  for (PixelKey g = 0; g < pixel_key::kCount / 4; ++g) {
    EXPECT_EQ(pixelFunctions[4 * g + 2], pixelFunctions[4 * g]) << g;
    EXPECT_EQ(spanFunctions[4 * g + 2], spanFunctions[4 * g]) << g;
  }
  EXPECT_EQ(pixelFunctions[0x02], &drawPixel<0x00>);
  EXPECT_EQ(pixelFunctions[0x3E], &drawPixel<0x3C>);
}

TEST(PixelTables, EachKeyOfThe32BitFramesHasItsOwnInstance) {
  std::set<PixelFunction> distinct;
  for (PixelKey k = 0; k < 0x40; ++k) distinct.insert(pixelFunctions[k]);
  EXPECT_EQ(distinct.size(), 48u);
  EXPECT_EQ(pixelFunctions[0x00], &drawPixel<0x00>);
  EXPECT_EQ(pixelFunctions[0x1B], &drawPixel<0x1B>);
  EXPECT_EQ(pixelFunctions[0x3F], &drawPixel<0x3F>);
}

TEST(PixelTables, EachKeyOfThe32BitFramesHasItsOwnSpanFunction) {
  std::set<SpanFunction> distinct;
  for (PixelKey k = 0; k < 0x40; ++k) distinct.insert(spanFunctions[k]);
  EXPECT_EQ(distinct.size(), 48u);
  EXPECT_EQ(spanFunctions[0x00], &drawSpan<0x00>);
  EXPECT_EQ(spanFunctions[0x1A], &drawSpan<0x18>);
  EXPECT_EQ(spanFunctions[0x1B], &drawSpan<0x1B>);
  EXPECT_EQ(spanFunctions[0x3C], &drawSpan<0x3C>);
  EXPECT_EQ(spanFunctions[0x3F], &drawSpan<0x3F>);
}

// The 16-bit frames' half of each table: 48 instances of its own, none a
// 32-bit frame's, each entry the instance of its key.
TEST(PixelTables, EachKeyOfThe16BitFramesHasItsOwnInstances) {
  std::set<PixelFunction> pixels, pixels32;
  std::set<SpanFunction> spans, spans32;
  for (PixelKey k = 0; k < 0x40; ++k) {
    pixels.insert(pixelFunctions[0x40 + k]);
    spans.insert(spanFunctions[0x40 + k]);
    pixels32.insert(pixelFunctions[k]);
    spans32.insert(spanFunctions[k]);
  }
  EXPECT_EQ(pixels.size(), 48u);
  EXPECT_EQ(spans.size(), 48u);
  for (PixelFunction f : pixels) EXPECT_EQ(pixels32.count(f), 0u);
  for (SpanFunction f : spans) EXPECT_EQ(spans32.count(f), 0u);
  EXPECT_EQ(pixelFunctions[0x40], &drawPixel<0x40>);
  EXPECT_EQ(pixelFunctions[0x5B], &drawPixel<0x5B>);
  EXPECT_EQ(pixelFunctions[0x7F], &drawPixel<0x7F>);
  EXPECT_EQ(spanFunctions[0x41], &drawSpan<0x41>);
  EXPECT_EQ(spanFunctions[0x6A], &drawSpan<0x68>);
  EXPECT_EQ(spanFunctions[0x7C], &drawSpan<0x7C>);
}

// The kick's key from the registers: each bit from its own field, nothing
// dropped for a setting that makes its feature trivial.
TEST(PixelTables, TheKickChoosesByKey) {
  struct Row {
    u64 prim;
    TestFields test;
    u32 fpsm;
    PixelKey key;
  };
  const Row rows[] = {
      {0, {}, kPsmCt32, 0x00},
      {kPrimTme | kPrimFst, {}, kPsmCt32, 0x03},
      {kPrimFst, {}, kPsmCt32, 0x02},
      {kPrimFge, {}, kPsmCt24, 0x04},
      {0, {.ate = 1, .atst = GsTest::kAtstAlways}, kPsmCt32, 0x08},
      {0, {.zte = 1, .ztst = GsTest::kZtstAlways}, kPsmZ32, 0x10},
      {kPrimAbe, {}, kPsmCt32, 0x20},
      {kPrimAbe | kPrimFge, {.ate = 1, .zte = 1}, kPsmCt16, 0x7C},
  };
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.prim = row.prim;
    regs.test = row.test;
    regs.frame.psm = row.fpsm;
    const GsPrimitive p = regs.primitive();
    EXPECT_EQ(pixelKeyOf(p), row.key) << row.key;
    EXPECT_EQ(p.pixelFunction, pixelFunctions[row.key]) << row.key;
    EXPECT_EQ(p.spanFunction, spanFunctions[row.key]) << row.key;
  }
}

}  // namespace
