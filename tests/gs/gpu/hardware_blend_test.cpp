// The blend mapping of hardware draws against the GS's blend formula, through
// a model of the graphics card's blender: every A, B, D row over sampled
// source and destination colours and every factor up to 1.0.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "gs/gpu/hardware_blend.h"
#include "gs/gpu/hardware_depth.h"
#include "gs/gs_draw_registers.h"
#include "support/blend_states.h"
#include "support/blender_model.h"

namespace {

using testing_support::BlendTarget;
using testing_support::blendPixel;
using testing_support::Rgba;

constexpr u32 kSelectors[] = {Alpha::kCs, Alpha::kCd, Alpha::kZero};
constexpr s32 kFactorOne = 128;

GsDrawState blendingState(u32 a, u32 b, u32 c, u32 d, bool colclamp, s32 fix = kFactorOne) {
  GsDrawState p;
  p.fpsm = kPsmCt32;
  testing_support::setBlend(p, a, b, c, d, colclamp);
  p.fix = fix;
  return p;
}

// The GS: ((A - B) x C >> 7) + D, clamped by COLCLAMP or cut to 8 bits.
s32 gsBlend(const GsDrawState& p, s32 cs, s32 cd, s32 c) {
  auto input = [&](u32 sel) { return sel == Alpha::kCs ? cs : sel == Alpha::kCd ? cd : 0; };
  const s32 v = ((input(p.blendA) - input(p.blendB)) * c >> 7) + input(p.blendD);
  return p.colclamp ? std::clamp(v, 0, 255) : v & 0xFF;
}

// What the pixel program outputs for colour cs and factor c: the weighted form
// takes its f itself and subtracts what the GS's truncation loses on average,
// (1 - the step of the product's fraction) / 2.
double programColour(const GsDrawState& p, s32 cs, s32 c) {
  if (!weightedForm(p)) return cs / 255.0;
  const int step = c == 0 ? kFactorOne : std::min(1 << std::countr_zero(static_cast<u32>(c)), kFactorOne);
  const double loss = 0.5 - step / 256.0;
  return ((p.blendA == Alpha::kCs ? cs * c / 128.0 : 0) - loss) / 255.0;
}

// The byte the frame receives from a colour surface: saturated, x 255 + 0.5, truncated.
s32 writtenBack(double stored) { return static_cast<s32>(std::clamp(stored, 0.0, 1.0) * 255 + 0.5); }

std::vector<s32> sampledColours() {
  std::vector<s32> v;
  for (s32 x = 0; x < 256; x += 15) v.push_back(x);
  for (s32 x : {1, 127, 128, 254, 255}) v.push_back(x);
  return v;
}

struct Row {
  u32 a, b, d;
};
std::vector<Row> allRows() {
  std::vector<Row> rows;
  for (u32 a : kSelectors)
    for (u32 b : kSelectors)
      for (u32 d : kSelectors) rows.push_back({a, b, d});
  return rows;
}

// Cs would need two weights: (Cs - Cd) + Cs, (Cs - 0) + Cs, (Cd - Cs) + Cd, (Cd - 0) + Cd.
bool unmappable(const Row& r) {
  return (r.a == Alpha::kCs && r.b != Alpha::kCs && r.d == Alpha::kCs) ||
         (r.a == Alpha::kCd && r.b != Alpha::kCd && r.d == Alpha::kCd);
}

TEST(HardwareBlend, EveryRowOfTheWeightedMappingComputesTheBlendInExactArithmetic) {
  const std::vector<s32> colours = sampledColours();
  for (const Row& r : allRows()) {
    GpuBlendDesc desc;
    const bool mapped = weightedRow(r.a, r.b, r.d, &desc);
    ASSERT_EQ(mapped, !unmappable(r)) << r.a << r.b << r.d;
    if (!mapped) continue;
    EXPECT_EQ(desc.sourceAlpha, GpuBlendFactor::kOne);
    EXPECT_EQ(desc.destinationAlpha, GpuBlendFactor::kZero);
    EXPECT_EQ(desc.alphaOp, GpuBlendOp::kAdd);
    for (s32 c = 0; c <= kFactorOne; ++c)
      for (s32 cs : colours)
        for (s32 cd : colours) {
          // In reals the blender gives (A - B) x f + D exactly.
          auto input = [&](u32 sel) { return sel == Alpha::kCs ? cs : sel == Alpha::kCd ? cd : 0; };
          const double want = (input(r.a) - input(r.b)) * (c / 128.0) + input(r.d);
          const double f = c / 128.0;
          const double sf = testing_support::blendFactor(desc.sourceColour, {}, f);
          const double df = testing_support::blendFactor(desc.destinationColour, {}, f);
          const double got = testing_support::blendOp(desc.colourOp, cs, cd, cs * sf, cd * df);
          ASSERT_EQ(got, want) << r.a << r.b << r.d << " cs " << cs << " cd " << cd << " c " << c;
        }
  }
}

TEST(HardwareBlend, EveryMappedRowGivesTheGsByteOnAColourSurface) {
  const std::vector<s32> colours = sampledColours();
  for (const Row& r : allRows()) {
    const GsDrawState p = blendingState(r.a, r.b, Alpha::kFix, r.d, true);
    GpuBlendDesc desc;
    const bool mapped = weightedBlend(p, &desc);
    // Where f weighs a colour the blender rounds and the GS truncates: only
    // the weighted form corrects for it.
    EXPECT_EQ(mapped, !unmappable(r) && (weightedForm(p) || r.a == r.b)) << r.a << r.b << r.d;
    if (!mapped) continue;
    desc.enable = true;
    if (weightedForm(p)) desc = hardwareBlend(p, kGpuWriteAll, false);
    for (s32 c = 0; c <= kFactorOne; ++c)
      for (s32 cs : colours)
        for (s32 cd : colours) {
          const double out = programColour(p, cs, c);
          const Rgba stored = blendPixel(desc, BlendTarget::kSnorm16, {out, out, out, cs / 255.0}, c / 128.0,
                                         {cd / 255.0, cd / 255.0, cd / 255.0, 0});
          ASSERT_EQ(writtenBack(stored[0]), gsBlend(p, cs, cd, c))
              << r.a << r.b << r.d << " cs " << cs << " cd " << cd << " c " << c;
          ASSERT_EQ(writtenBack(stored[3]), cs);  // alpha is the source's
        }
  }
}

TEST(HardwareBlend, StandardAlphaBlendIsDrawnWeightedWithSourceFactorOne) {
  GsDrawState p = blendingState(Alpha::kCs, Alpha::kCd, Alpha::kAs, Alpha::kCd, true);
  const GpuBlendDesc desc = hardwareBlend(p, kGpuWriteAll, false);
  EXPECT_TRUE(desc.enable);
  EXPECT_EQ(desc.sourceColour, GpuBlendFactor::kOne);
  EXPECT_EQ(desc.destinationColour, GpuBlendFactor::kInverseSource1Alpha);
  EXPECT_EQ(desc.colourOp, GpuBlendOp::kAdd);
  EXPECT_FALSE(exactBlend(p));
  p.colclamp = 0;  // the blender clamps where the GS wraps
  EXPECT_FALSE(weightedBlend(p, nullptr));
  p.blendC = Alpha::kAd;  // possible with a copy of the destination, not on the blender
  EXPECT_TRUE(weightedBlend(p, nullptr));
  p.pabe = 1;
  EXPECT_FALSE(weightedBlend(p, nullptr));
}

TEST(HardwareBlend, CountingDrawAddsCountsThatWrapOnWriteBack) {
  GsDrawState p = blendingState(Alpha::kCs, Alpha::kZero, Alpha::kFix, Alpha::kCd, false);
  p.fpsm = kPsmCt16;
  p.fb16 = 1;
  ASSERT_TRUE(countingDraw(p));
  const GpuBlendDesc desc = hardwareBlend(p, kGpuWriteAll, false);
  constexpr double kCount = 20;
  constexpr u32 kFiveBits = 31;
  Rgba stored{};
  for (int i = 0; i < 3; ++i) stored = blendPixel(desc, BlendTarget::kFloat16, {kCount, kCount, kCount, 1}, 0, stored);
  EXPECT_EQ(static_cast<u32>(std::lround(stored[0])) & kFiveBits, 28u);
  EXPECT_EQ(stored[3], 1.0);  // the alpha bit is written, not counted

  // Untextured without blend counts too; a texture, FIX other than 1.0 or COLCLAMP does not.
  GsDrawState plain = p;
  plain.blend = 0;
  EXPECT_TRUE(countingDraw(plain));
  EXPECT_FALSE(hardwareBlend(plain, kGpuWriteAll, false).enable);
  plain.tme = 1;
  EXPECT_FALSE(countingDraw(plain));
  for (auto change : {+[](GsDrawState& s) { s.fix = 127; }, +[](GsDrawState& s) { s.colclamp = 1; },
                      +[](GsDrawState& s) { s.pabe = 1; }, +[](GsDrawState& s) { s.blendB = Alpha::kCd; }}) {
    GsDrawState other = p;
    change(other);
    EXPECT_FALSE(countingBlend(other));
  }
}

TEST(HardwareBlend, ExactBlendsLeaveTheBlenderAnAddOrASubtraction) {
  struct Case {
    u32 a, b, c, d;
    bool colclamp;
    bool exact;
    bool enable;
    GpuBlendOp op;
  };
  const Case cases[] = {
      {Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCd, true, true, true, GpuBlendOp::kAdd},
      {Alpha::kZero, Alpha::kCs, Alpha::kFix, Alpha::kCd, true, true, true, GpuBlendOp::kReverseSubtract},
      {Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kZero, false, true, false, GpuBlendOp::kAdd},
      {Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCs, false, true, false, GpuBlendOp::kAdd},
      {Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCd, false, false, false, GpuBlendOp::kAdd},  // wraps
      {Alpha::kCs, Alpha::kZero, Alpha::kAd, Alpha::kZero, true, false, false, GpuBlendOp::kAdd},  // C = Ad
      {Alpha::kCs, 3, Alpha::kAs, Alpha::kZero, true, false, false, GpuBlendOp::kAdd},  // reserved B
      {Alpha::kCd, Alpha::kCd, Alpha::kAs, Alpha::kCs, true, false, true, GpuBlendOp::kAdd},  // A = B
  };
  for (const Case& k : cases) {
    const GsDrawState p = blendingState(k.a, k.b, k.c, k.d, k.colclamp);
    EXPECT_EQ(exactBlend(p), k.exact) << k.a << k.b << k.c << k.d << k.colclamp;
    const GpuBlendDesc desc = hardwareBlend(p, kGpuWriteAll, false);
    EXPECT_EQ(desc.enable, k.enable) << k.a << k.b << k.c << k.d << k.colclamp;
    if (k.exact && k.enable) {  // the program outputs |v|
      EXPECT_EQ(desc.sourceColour, GpuBlendFactor::kOne);
      EXPECT_EQ(desc.destinationColour, GpuBlendFactor::kOne);
      EXPECT_EQ(desc.colourOp, k.op);
      EXPECT_EQ(desc.destinationAlpha, GpuBlendFactor::kZero);
    }
  }
  GsDrawState frame16 = blendingState(Alpha::kCs, Alpha::kZero, Alpha::kAs, Alpha::kCd, true);
  frame16.fpsm = kPsmCt16;
  frame16.fb16 = 1;
  EXPECT_FALSE(exactBlend(frame16));
}

TEST(HardwareBlend, DestinationCopyAndWriteMasks) {
  const GsDrawState p = blendingState(Alpha::kCs, Alpha::kCd, Alpha::kAs, Alpha::kCd, true);
  const GpuBlendDesc copied = hardwareBlend(p, kGpuWriteAlpha, true);
  EXPECT_EQ(copied, (GpuBlendDesc{.writeMask = kGpuWriteAlpha}));  // the program does everything
  EXPECT_EQ(hardwareBlend(p, 0, false).writeMask, 0u);
  GsDrawState off = p;
  off.blend = 0;
  EXPECT_EQ(hardwareBlend(off, kGpuWriteAll, false), GpuBlendDesc{});
}

TEST(HardwareBlend, FloorPassWhereTheColourCanGoBelowZero) {
  struct Case {
    u32 a, b, d;
    bool floor;
  };
  const Case cases[] = {
      {Alpha::kCs, Alpha::kCd, Alpha::kZero, true},   // (Cs - Cd) x As + 0
      {Alpha::kZero, Alpha::kCs, Alpha::kCd, true},   // Cd - Cs x f
      {Alpha::kZero, Alpha::kCd, Alpha::kCs, true},   // Cs - Cd x f
      {Alpha::kCs, Alpha::kCd, Alpha::kCd, false},    // between Cs and Cd
      {Alpha::kCd, Alpha::kCd, Alpha::kZero, false},  // A = Cd cancels B = Cd
      {Alpha::kCs, Alpha::kZero, Alpha::kZero, false},
  };
  for (const Case& k : cases) {
    GsDrawState p = blendingState(k.a, k.b, Alpha::kAs, k.d, true);
    EXPECT_EQ(needsFloorPass(p, true), k.floor) << k.a << k.b << k.d;
    EXPECT_FALSE(needsFloorPass(p, false));
    p.fpsm = kPsmCt16;
    p.fb16 = 1;
    EXPECT_FALSE(needsFloorPass(p, true));
  }
  // The floor pass's program outputs 0: negative colours become 0, others stay.
  const Rgba floored = blendPixel(kFloorBlend, BlendTarget::kSnorm16, {0, 0, 0, 0}, 0, {-0.25, 0.5, -1, 0.75});
  EXPECT_EQ(floored[0], 0);
  EXPECT_EQ(floored[2], 0);
  EXPECT_NEAR(floored[1], 0.5, 1.0 / 32767);
  EXPECT_NEAR(floored[3], 0.75, 1.0 / 32767);  // alpha is not written
}

TEST(HardwareDepth, ZtstSelectsTheCompareFunction) {
  const GpuCompare want[] = {GpuCompare::kNever, GpuCompare::kAlways, GpuCompare::kGreaterEqual, GpuCompare::kGreater};
  for (u32 ztst = 0; ztst < 4; ++ztst)
    for (bool write : {false, true}) {
      GsDrawState p;
      p.ztest = 1;
      p.ztst = ztst;
      EXPECT_EQ(hardwareDepth(p, write), (GpuDepthDesc{.test = true, .write = write, .compare = want[ztst]}));
      p.ztest = 0;
      EXPECT_FALSE(hardwareDepth(p, write).test);
    }
}

}  // namespace
