// The span function: the choice of its three paths, the groups it hands the
// kernel and the redo of the groups declined, pixel order where frame and
// depth share words, and untrusted start values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "span_kit.h"

namespace {

using namespace testing_support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void drawSpanWith(SpanFunction f, PixelGs& g, const GsPrimitive& p, int y, int x0, int x1, const SpanStart& s,
                  const GsVertex& flat = {}) {
  f(g.gs.get(), &p, y, x0, x1, &s, &flat);
}

DrawRegisters depthAlways(u32 zpsm = kPsmZ32) {
  DrawRegisters r;
  r.zbuf = {.psm = zpsm};
  r.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  return r;
}

// A PSMCT32 frame with IIP, nothing else.
GsPrimitive gouraud() {
  DrawRegisters regs;
  regs.prim = kPrimIip;
  return regs.primitive();
}

// A row in which the frame word of pixel frameX is the depth word of pixel
// depthX, found with GsMemory's addressing: a PSMCT32 frame at page 0 and a
// PSMZ32 depth buffer based at one of the first 128 blocks, page-aligned
// bases (as a kick makes them) tried first. The kick sees the two ranges meet
// and sets fbZOverlap; a base inside a page is then set by hand. The layouts
// share their order within a block, so the two columns always lie a multiple
// of 8 apart (16-bit depth gives no other distances either): 8 is the
// nearest.
struct Alias {
  GsPrimitive prim;
  int y, frameX, depthX;
};

template <typename Want>
std::optional<Alias> findAlias(Want want) {
  constexpr u32 kBlocks = 4 * kPageBlocks;
  std::vector<u32> bases;
  for (u32 zbp = 0; zbp < kBlocks; zbp += kPageBlocks) bases.push_back(zbp);
  for (u32 zbp = 0; zbp < kBlocks; ++zbp) {
    if (zbp % kPageBlocks != 0) bases.push_back(zbp);
  }
  // Frame and depth words of these buffers lie below 16 pages.
  std::vector<int> frameX(16 * 2048);
  for (u32 fbw = 1; fbw <= 2; ++fbw) {
    const u32 width = fbw * 64;
    for (u32 y = 0; y < 64; ++y) {
      std::fill(frameX.begin(), frameX.end(), -1);
      for (u32 x = 0; x < width; ++x) {
        frameX[pixelAddress(psmLayout(kPsmCt32), 0, static_cast<u16>(fbw), x, y)] = static_cast<int>(x);
      }
      for (u32 zbp : bases) {
        {
          const u32 zpsm = kPsmZ32;
          for (u32 x = 0; x < width; ++x) {
            const u32 element = pixelAddress(psmLayout(zpsm), static_cast<u16>(zbp), static_cast<u16>(fbw), x, y);
            const int fx = frameX.at(element);
            if (fx < 0 || !want(fx, static_cast<int>(x))) continue;
            DrawRegisters regs;
            regs.frame = {.fbp = 0, .fbw = fbw};
            regs.zbuf = {.zbp = 0, .psm = zpsm};
            regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
            GsPrimitive p = regs.primitive();
            p.zbp = zbp;
            return Alias{p, static_cast<int>(y), fx, static_cast<int>(x)};
          }
        }
      }
    }
  }
  return std::nullopt;
}

TEST(DrawSpan, PathChoice) {
  struct Row {
    const char* what;
    bool iip;
    SpanStart start;
    bool filled;
  };
  SpanStart negativeZero = constantStart(0x80402010, 1000.0);
  negativeZero.dz = -0.0;
  SpanStart nanStep = constantStart(0x80402010, 1000.0);
  nanStep.dz = std::numeric_limits<double>::quiet_NaN();
  SpanStart greenStep = constantStart(0x80402010, 1000.0);
  greenStep.dG = 0.25f;
  SpanStart zeroSteps = constantStart(0x80402010, 1000.0);
  zeroSteps.dR = zeroSteps.dB = zeroSteps.dA = -0.0f;
  const Row rows[] = {
      {"dz -0.0", false, negativeZero, true},
      {"dz NaN", false, nanStep, false},
      {"IIP, only dG", true, greenStep, false},
      {"IIP, zero steps", true, zeroSteps, true},
      {"flat, dG ignored", false, greenStep, true},
  };
  PixelGs g;
  for (const Row& row : rows) {
    DrawRegisters regs = depthAlways();
    regs.prim = row.iip ? kPrimIip : 0;
    const GsPrimitive p = regs.primitive();
    ASSERT_TRUE(p.constFill && !p.fbZOverlap);
    std::fill_n(g.words(), kGsMemoryWords, 0);
    RecordKernelCalls record;
    drawSpanWith(kRecordedSpan<0x10>, g, p, 7, 3, 12, row.start, flatVertex(0x80402010));
    EXPECT_EQ(record.log.calls.empty(), row.filled) << row.what;
    // Either path draws every pixel (the declined groups by the scalar pipeline).
    EXPECT_EQ(g.frameWord(p, 3, 7), 0x80402010u) << row.what;
    for (int x = 3; x <= 12; ++x) EXPECT_NE(g.frameWord(p, x, 7), 0u) << row.what << " x " << x;
    EXPECT_EQ(g.depthElement(p, 3, 7), 1000u) << row.what;
  }
}

// A word that is the frame pixel of a later column and the depth pixel of an
// earlier one: a constant span fills it (the depth pass comes last) even with
// fbZOverlap; any other span goes pixel by pixel (the later pixel's colour
// comes last).
TEST(DrawSpan, ConstantSpanIsFilledUnderOverlap) {
  const std::optional<Alias> alias = findAlias([](int frameX, int depthX) { return frameX > depthX; });
  ASSERT_TRUE(alias);
  const GsPrimitive& p = alias->prim;
  ASSERT_TRUE(p.fbZOverlap && p.constFill);
  const int x0 = alias->depthX, x1 = alias->frameX;
  for (const double dz : {0.0, 1e-9}) {
    PixelGs g;
    RecordKernelCalls record;
    SpanStart s = constantStart(0x01020304, 0x1234);
    s.dz = dz;
    drawSpanWith(kRecordedSpan<0x10>, g, p, alias->y, x0, x1, s, flatVertex(0x01020304));
    EXPECT_TRUE(record.log.calls.empty());
    if (dz == 0.0) {
      EXPECT_EQ(g.depthElement(p, alias->depthX, alias->y), 0x1234u);
    } else {
      EXPECT_EQ(g.frameWord(p, alias->frameX, alias->y), 0x01020304u);
    }
  }
}

// Pixel i's colour word is pixel i + 8's depth word: pixel i + 8's GEQUAL
// test compares with the colour pixel i has just stored, not with the old
// depth.
TEST(DrawSpan, EachPixelSeesTheStoresBeforeIt) {
  const std::optional<Alias> alias = findAlias([](int frameX, int depthX) { return depthX == frameX + 8; });
  ASSERT_TRUE(alias);
  GsPrimitive p = alias->prim;
  p.ztst = GsTest::kZtstGequal;
  p.iip = 1;
  ASSERT_TRUE(p.fbZOverlap);
  const int i = alias->frameX, y = alias->y;
  PixelGs g;
  for (int x = i; x < i + 8; ++x) g.setDepthElement(p, x, y, 0);
  g.setDepthElement(p, i + 8, y, 0xFFFFFFFF);  // pixel i + 8 fails against this
  SpanStart s = constantStart(0x00000001, 0x100);
  s.dz = 1.0;
  s.dR = 1.0f;
  RecordKernelCalls record;
  drawSpanWith(kRecordedSpan<0x10>, g, p, y, i, i + 8, s);
  EXPECT_TRUE(record.log.calls.empty());
  EXPECT_EQ(g.frameWord(p, i + 8, y), 0x00000009u);
  EXPECT_EQ(g.depthElement(p, i + 8, y), 0x108u);
}

// The kernel gets groups of 8 from the left end, the last one shorter; the
// block is cleared once per span, so a short group's upper lanes hold the
// group before.
TEST(DrawSpan, Groups) {
  const GsPrimitive p = gouraud();
  SpanStart s = constantStart(0, 5.0);
  s.dz = 0.5;
  s.dR = 1.0f;
  s.dA = -0.5f;
  PixelGs g;
  for (const int length : {1, 8, 9, 640}) {
    RecordKernelCalls record;
    record.log.declined = 0;
    drawSpanWith(kRecordedSpan<0x00>, g, p, 2, 10, 10 + length - 1, s);
    const auto& calls = record.log.calls;
    ASSERT_EQ(calls.size(), static_cast<std::size_t>((length + 7) / 8)) << length;
    for (std::size_t n = 0; n < calls.size(); ++n) {
      EXPECT_EQ(calls[n].x, 10 + static_cast<int>(8 * n)) << length;
      EXPECT_EQ(calls[n].count, std::min(8, length - static_cast<int>(8 * n))) << length;
    }
    // The kernel drew nothing, and nothing else did.
    EXPECT_EQ(g.frameWord(p, 10, 2), 0u) << length;
  }
  RecordKernelCalls record;
  drawSpanWith(kRecordedSpan<0x00>, g, p, 2, 10, 18, s);
  ASSERT_EQ(record.log.calls.size(), 2u);
  const PixelBlock& first = record.log.calls[0].block;
  const PixelBlock& second = record.log.calls[1].block;
  EXPECT_EQ(second.z[0], 9.0);
  EXPECT_EQ(second.R[0], 8.0f);
  EXPECT_EQ(second.A[0], -4.0f);
  for (int lane = 1; lane < 8; ++lane) {
    EXPECT_EQ(second.z[lane], first.z[lane]) << lane;
    EXPECT_EQ(second.R[lane], static_cast<float>(lane)) << lane;
    EXPECT_EQ(second.A[lane], first.A[lane]) << lane;
  }
  // Fields the instance does not carry stay zero; so does the colour without IIP.
  EXPECT_EQ(second.fog[0], 0.0f);
  EXPECT_EQ(second.S[3], 0.0f);
  GsPrimitive flat = p;
  flat.iip = 0;
  RecordKernelCalls flatRecord;
  drawSpanWith(kRecordedSpan<0x00>, g, flat, 2, 10, 18, s);
  EXPECT_EQ(flatRecord.log.calls[1].block.R[0], 0.0f);
}

// Declined groups are drawn again in ascending order, each before the next
// group: on a row whose frame and depth share words (fbZOverlap cleared by
// hand), a word that is the depth of a pixel in one group and the colour of a
// pixel in the next ends with the colour.
TEST(DrawSpan, DeclinedGroupsAreRedrawnInAscendingOrder) {
  const std::optional<Alias> alias = findAlias([](int frameX, int depthX) { return frameX == depthX + 8; });
  ASSERT_TRUE(alias);
  GsPrimitive p = alias->prim;
  p.fbZOverlap = 0;
  p.iip = 1;
  SpanStart s = constantStart(0x11223344, 0x1234);
  s.dR = 0.0625f;
  PixelGs g;
  RecordKernelCalls record;
  drawSpanWith(kRecordedSpan<0x10>, g, p, alias->y, alias->depthX, alias->frameX, s);
  EXPECT_EQ(record.log.calls.size(), 2u);
  // Red after 8 steps of 1/16: 68.5, rounded to 69.
  EXPECT_EQ(g.frameWord(p, alias->frameX, alias->y), 0x11223345u);
}

// Only the declined groups are drawn again: group 0 taken by the kernel
// (which draws nothing), group 1 declined.
TEST(DrawSpan, OnlyDeclinedGroupsAreRedrawn) {
  const GsPrimitive p = gouraud();
  SpanStart s = constantStart(0x11223344, 0);
  s.dR = 0.0625f;
  PixelGs g;
  RecordKernelCalls record;
  record.log.declined = 0b10;
  drawSpanWith(kRecordedSpan<0x00>, g, p, 4, 0, 15, s);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(g.frameWord(p, x, 4) != 0, x >= 8) << x;
}

TEST(DrawSpan, Conversions) {
  struct Colour {
    float v;
    s32 channel;
  };
  const Colour colours[] = {{255.6f, 255}, {0.5f, 1},        {0.49f, 0},        {-0.6f, 0},  {254.5f, 255},
                            {254.4f, 254}, {300.0f, 255},    {3e9f, 0},         {kInf, 0},   {-kInf, 0},
                            {kNaN, 0},     {2147483520.0f, 255}, {-3e9f, 0}};
  for (const Colour& c : colours) EXPECT_EQ(colourChannel(c.v), c.channel) << c.v;
  struct Depth {
    double z;
    u32 value;
  };
  const Depth depths[] = {{5e9, 0xFFFFFF00},   {-3.0, 0},         {std::nan(""), 0}, {1234.9, 1234},
                          {4294967295.0, 0xFFFFFF00}, {0.999, 0}, {kInf, 0xFFFFFF00}, {-kInf, 0}};
  for (const Depth& d : depths) EXPECT_EQ(spanDepth(d.z), d.value) << d.z;
  struct Fog {
    float fog;
    s32 factor;
  };
  const Fog fogs[] = {{254.99f, 254}, {255.9f, 255}, {127.9f, 127}, {-1.0f, 0}, {kNaN, 0}, {kInf, 255}};
  for (const Fog& f : fogs) EXPECT_EQ(fogFactor(f.fog), f.factor) << f.fog;

  // The same through the fill (zero steps) and the scalar pipeline: red, and
  // with ZTE the PSMZ32 depth.
  DrawRegisters regs = depthAlways();
  regs.prim = kPrimIip;
  const GsPrimitive p = regs.primitive();
  for (const bool constant : {true, false}) {
    PixelGs g;
    int x = 0;
    for (const Colour& c : colours) {
      SpanStart s = constantStart(0, 7.0);
      s.R = c.v;
      s.dG = constant ? 0.0f : 1.0f;
      drawSpanWith(kScalarSpan<0x10>, g, p, 1, x, x, s);
      EXPECT_EQ(g.frameWord(p, x, 1) & 0xFF, static_cast<u32>(c.channel)) << c.v << " constant " << constant;
      ++x;
    }
    for (const Depth& d : depths) {
      SpanStart s = constantStart(0, d.z);
      s.dz = constant ? 0.0 : 1.0;
      drawSpanWith(kScalarSpan<0x10>, g, p, 1, x, x, s);
      EXPECT_EQ(g.depthElement(p, x, 1), d.value) << d.z << " constant " << constant;
      ++x;
    }
  }
  // Fog of a white pixel to black: F x 255 >> 8, that is F - 1 from F 1 up.
  DrawRegisters fogged;
  fogged.prim = kPrimFge | kPrimIip;
  const GsPrimitive pf = fogged.primitive();
  PixelGs g;
  for (int i = 0; i < 6; ++i) {
    SpanStart s = constantStart(0xFFFFFFFF, 0);
    s.fog = fogs[i].fog;
    drawSpanWith(kScalarSpan<0x04>, g, pf, 3, i, i, s);
    EXPECT_EQ(g.frameWord(pf, i, 3) & 0xFF, static_cast<u32>(std::max(fogs[i].factor - 1, 0))) << fogs[i].fog;
  }
}

// Start values and steps that are not numbers, infinite or huge, through
// each path: pixels of defined values, and no word touched outside the span's
// own frame and depth pixels (AddressSanitizer watches the rest).
TEST(DrawSpan, UntrustedStartValues) {
  constexpr int kY = 5, kX0 = 3, kX1 = 99;
  DrawRegisters full;  // fog, alpha test, depth test, blend: key 0x3C
  full.prim = kPrimIip | kPrimFge | kPrimAbe;
  full.frame = {.fbp = 0, .fbw = 2};
  full.zbuf = {.zbp = 256, .psm = kPsmZ24};
  full.test = {.ate = 1, .atst = GsTest::kAtstGequal, .aref = 0x20, .afail = GsTest::kAfailRgbOnly, .zte = 1,
               .ztst = GsTest::kZtstGequal};
  full.alpha = {0, 1, 0, 1, 0};
  DrawRegisters constant = depthAlways();  // key 0x10, filled when the steps are 0
  constant.prim = kPrimIip;
  constant.frame = full.frame;
  const GsPrimitive prims[] = {full.primitive(), constant.primitive()};
  const SpanFunction spans[] = {spanFunctions[0x3C], spanFunctions[0x10]};
  ASSERT_EQ(pixelKeyOf(prims[0]), 0x3Cu);

  // The words the span may write.
  std::vector<u32> own;
  for (const GsPrimitive& p : prims) {
    for (u32 x = kX0; x <= kX1; ++x) {
      own.push_back(pixelAddress(psmLayout(kPsmCt32), static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), x, kY));
      own.push_back(pixelAddress(psmLayout(kPsmZ32), static_cast<u16>(p.zbp), static_cast<u16>(p.fbw), x, kY));
    }
  }
  PixelGs g, before;
  std::mt19937 rng(7);
  std::generate_n(before.words(), kGsMemoryWords, rng);
  constexpr std::size_t kBytes = (kGsMemoryWords + 1) * sizeof(u32);
  const double values[] = {std::nan(""), kInf, -kInf, 1e30, -1e30};
  for (int k = 0; k < 2; ++k) {
    for (const double v : values) {
      for (const int path : {0, 1, 2}) {  // groups, pixel by pixel, zero steps
        GsPrimitive p = prims[k];
        p.fbZOverlap = path == 1;
        const auto f = static_cast<float>(v);
        const float step = path == 2 ? 0.0f : f;
        SpanStart s{v, path == 2 ? 0.0 : v, f, f, f, f, step, step, step, step, f, f, f, step, step, step,
                    f, f, step, step, f, step};
        std::memcpy(g.words(), before.words(), kBytes);
        drawSpanWith(spans[k], g, p, kY, kX0, kX1, s);
        // Colour NaN is 0 in every channel; so is depth NaN.
        if (k == 1 && std::isnan(v)) {
          EXPECT_EQ(g.frameWord(p, kX0, kY), 0u) << path;
          EXPECT_EQ(g.depthElement(p, kX1, kY), 0u) << path;
        }
        for (u32 i : own) g.words()[i] = before.words()[i];
        EXPECT_EQ(std::memcmp(g.words(), before.words(), kBytes), 0)
            << "key " << pixelKeyOf(p) << " value " << v << " path " << path;
      }
    }
  }
}

}  // namespace
