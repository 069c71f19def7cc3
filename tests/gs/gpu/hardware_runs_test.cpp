// How a hardware run is planned, with no device: where runs end, which passes
// reproduce the alpha test with AFAIL, which channels a frame mask leaves,
// which sprite runs overwrite their pages whole, and how the decoded-texture
// cache counts and evicts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs/gpu/decoded_textures.h"
#include "gs/gpu/hardware_passes.h"
#include "gs/gpu/hardware_runs.h"
#include "gs/gs_draw_registers.h"
#include "support/blend_states.h"

namespace {

using testing_support::setBlend;
constexpr s32 kSub = 16;  // 12.4 units per pixel

// An untextured sprite over pixels (x0, y0) to (x1, y1), right and bottom
// outside, into a 640-pixel-wide PSMCT32 frame.
GsPrimitive sprite(s32 x0, s32 y0, s32 x1, s32 y1) {
  GsPrimitive p;
  p.kind = GsPrimitiveKind::kSprite;
  p.fpsm = kPsmCt32;
  p.fbw = 10;
  p.sx1 = p.sy1 = 2047;
  p.v[0] = {.x = x0 * kSub, .y = y0 * kSub};
  p.v[1] = {.x = x1 * kSub, .y = y1 * kSub, .Q = 1};
  return p;
}

// Grows runs over the primitives as drawBatch does: the length of each run.
std::vector<size_t> runLengths(const std::vector<GsPrimitive>& prims, const std::vector<DrawClass>& classes) {
  std::vector<size_t> lengths;
  HardwareRun run;
  for (size_t i = 0; i < prims.size(); ++i) {
    if (run.takes(prims[i], classes[i])) {
      run.add(prims[i]);
      ++lengths.back();
    } else {
      run.start(prims[i], classes[i]);
      lengths.push_back(1);
    }
  }
  return lengths;
}

TEST(HardwareRuns, RunsEndWhereOneCallCouldNotDrawTheirPrimitives) {
  using enum DrawClass;
  // A sprite drawing its texture from the frame's own pixels 0..31, 0..31.
  GsPrimitive reader = sprite(100, 100, 132, 132);
  reader.tme = reader.fst = 1;
  reader.texFeedback = 1;
  reader.tbp = reader.fbp;
  reader.tbw = reader.fbw;
  reader.tpsm = reader.fpsm;
  reader.tw = reader.th = 256;
  reader.wms = reader.wmt = 1;
  reader.v[0].U = reader.v[0].V = 8;
  reader.v[1].U = reader.v[1].V = 32 * kSub + 8;
  GsPrimitive otherMask = sprite(0, 0, 8, 8);
  otherMask.fbmsk = 0xFF000000;
  struct Case {
    std::string name;
    std::vector<GsPrimitive> prims;
    std::vector<DrawClass> classes;
    std::vector<size_t> lengths;
  };
  const Case cases[] = {
      {"GS-memory primitives of any state share a run",
       {sprite(0, 0, 8, 8), otherMask, sprite(0, 0, 8, 8)}, {kGsMemory, kGsMemory, kGsMemory}, {3}},
      {"overlapping hardware sprites share a run", {sprite(0, 0, 8, 8), sprite(4, 4, 12, 12)}, {kHardware, kHardware}, {2}},
      {"a class change ends the run", {sprite(0, 0, 8, 8), sprite(8, 0, 16, 8), sprite(16, 0, 24, 8)},
       {kHardware, kGsMemory, kHardware}, {1, 1, 1}},
      {"other states end the run", {sprite(0, 0, 8, 8), otherMask}, {kHardware, kHardware}, {1, 1}},
      {"two overlapping destination-copy sprites are two calls", {sprite(0, 0, 8, 8), sprite(4, 4, 12, 12)},
       {kDestCopy, kDestCopy}, {1, 1}},
      {"disjoint destination-copy sprites share a call", {sprite(0, 0, 8, 8), sprite(8, 0, 16, 8)},
       {kDestCopy, kDestCopy}, {2}},
      {"a texture on the run's frame area ends it", {sprite(0, 0, 8, 8), reader}, {kHardware, kHardware}, {1, 1}},
      {"a texture beside the run's frame area joins it", {sprite(40, 40, 48, 48), reader}, {kHardware, kHardware},
       {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(runLengths(c.prims, c.classes), c.lengths) << c.name;
}

TEST(HardwarePasses, AlphaTestAndAfailByPasses) {
  using enum PassMode;
  struct Case {
    std::string name;
    u32 atst, afail;
    std::vector<HardwarePass> passes;
  };
  const Case cases[] = {
      {"always", ::Test::kAtstAlways, ::Test::kAfailFbOnly, {{kAll, true, true, true}}},
      {"greater, keep: failing samples dropped in one pass", ::Test::kAtstGreater, ::Test::kAfailKeep,
       {{kAll, true, true, true}}},
      {"greater, frame only", ::Test::kAtstGreater, ::Test::kAfailFbOnly,
       {{kAlphaPassing, true, true, true}, {kAlphaFailing, true, true, false}}},
      {"greater, depth only", ::Test::kAtstGreater, ::Test::kAfailZbOnly,
       {{kAlphaPassing, true, true, true}, {kAlphaFailing, false, false, true}}},
      {"greater, colour only", ::Test::kAtstGreater, ::Test::kAfailRgbOnly,
       {{kAlphaPassing, true, true, true}, {kAlphaFailing, true, false, false}}},
      {"never, frame only", ::Test::kAtstNever, ::Test::kAfailFbOnly, {{kAlphaFailing, true, true, false}}},
      {"never, keep: nothing", ::Test::kAtstNever, ::Test::kAfailKeep, {}},
  };
  for (const Case& c : cases) {
    GsDrawState p;
    p.ate = 1;
    p.atst = c.atst;
    p.afail = c.afail;
    const PassPlan plan = hardwarePasses(p, true);
    EXPECT_EQ(std::vector<HardwarePass>(plan.list().begin(), plan.list().end()), c.passes) << c.name;
  }
}

TEST(HardwarePasses, FloorPassAfterBlendsThatGoBelowZeroEvenWithoutOtherPasses) {
  GsDrawState p;
  setBlend(p, Alpha::kCs, Alpha::kCd, Alpha::kAs, Alpha::kZero, true);
  const HardwarePass floor{PassMode::kFloor, true, false, false};
  PassPlan plan = hardwarePasses(p, true);
  ASSERT_EQ(plan.count, 2u);
  EXPECT_EQ(plan.passes[1], floor);
  EXPECT_EQ(hardwarePasses(p, false).count, 1u);  // no colour written, nothing to floor
  p.ate = 1;
  p.atst = ::Test::kAtstNever;
  plan = hardwarePasses(p, true);
  ASSERT_EQ(plan.count, 1u);
  EXPECT_EQ(plan.passes[0], floor);
}

TEST(HardwarePasses, WriteMasksByFrameMask) {
  struct Case {
    std::string name;
    u32 fpsm, fbmsk;
    bool counting;
    u32 colour, alpha;
  };
  constexpr u32 kRgb = kGpuWriteRed | kGpuWriteGreen | kGpuWriteBlue;
  const Case cases[] = {
      {"PSMCT32 all", kPsmCt32, 0, false, kRgb, kGpuWriteAlpha},
      {"PSMCT32 0xFFFFFF writes alpha only", kPsmCt32, 0xFFFFFF, false, 0, kGpuWriteAlpha},
      {"PSMCT24 0xFFFFFF writes nothing", kPsmCt24, 0xFFFFFF, false, 0, 0},
      {"PSMCT32 0xFF000000 writes colour only", kPsmCt32, 0xFF000000, false, kRgb, 0},
      {"counting, green and alpha masked", kPsmCt16, 0x8000F800, true, kGpuWriteRed | kGpuWriteBlue, 0},
      {"counting, all written", kPsmCt16, 0x07070707 & 0x7F070707, true, kRgb, kGpuWriteAlpha},
  };
  for (const Case& c : cases) {
    GsDrawState p;
    p.fpsm = c.fpsm;
    p.fbmsk = c.fbmsk;
    const WriteMasks m = hardwareWriteMasks(p, c.counting);
    EXPECT_EQ(m.colour, c.colour) << c.name;
    EXPECT_EQ(m.alpha, c.alpha) << c.name;
  }
}

TEST(HardwarePasses, OnlyRunsThatTileTheirRectangleClaimItsPages) {
  struct Case {
    std::string name;
    std::vector<PixelRect> rects;
    PixelRect claimed;
  };
  const Case cases[] = {
      {"tiled disjoint sprites", {{0, 0, 63, 31}, {64, 0, 127, 31}, {0, 32, 63, 63}, {64, 32, 127, 63}},
       {0, 0, 127, 63}},
      {"out of order", {{64, 32, 127, 63}, {0, 0, 63, 31}, {0, 32, 63, 63}, {64, 0, 127, 31}}, {0, 0, 127, 63}},
      // Two equal sprites, one to their right and one below: their areas add
      // up to the span, yet a quarter of it is never drawn.
      {"overlap and gap of the same area", {{0, 0, 63, 31}, {0, 0, 63, 31}, {64, 0, 127, 31}, {0, 32, 63, 63}}, {}},
      {"a gap", {{0, 0, 63, 31}, {0, 32, 63, 63}, {64, 0, 127, 31}}, {}},
      {"one sprite", {{8, 8, 15, 15}}, {8, 8, 15, 15}},
      {"an empty sprite", {{8, 8, 15, 15}, {0, 0, -1, -1}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<PixelRect> rects = c.rects;
    const PixelRect r = tiledRect(rects);
    EXPECT_EQ(r.empty(), c.claimed.empty()) << c.name;
    if (!r.empty()) {
      EXPECT_TRUE(r.x0 == c.claimed.x0 && r.y0 == c.claimed.y0 && r.x1 == c.claimed.x1 && r.y1 == c.claimed.y1)
          << c.name;
    }
  }
  // A fill of many thin rows stays settled; a column of overlapping tall ones
  // too many to compare claims nothing.
  std::vector<PixelRect> rows;
  for (s32 y = 0; y < 2048; ++y) rows.push_back({0, y, 639, y});
  EXPECT_FALSE(tiledRect(rows).empty());
  std::vector<PixelRect> columns;
  for (s32 x = 0; x < 600; ++x) columns.push_back({x, 0, x, 1023});
  EXPECT_TRUE(tiledRect(columns).empty());

  GsDrawState plain;
  EXPECT_TRUE(overwritesWhole(plain));
  GsDrawState masked = plain;
  masked.fbmsk = 0xFF000000;
  GsDrawState neverFrame = plain;
  neverFrame.ate = 1;
  neverFrame.afail = ::Test::kAfailFbOnly;
  GsDrawState greater = neverFrame;
  greater.atst = ::Test::kAtstGreater;
  GsDrawState textured = plain;
  textured.tme = 1;
  EXPECT_FALSE(overwritesWhole(masked));
  EXPECT_TRUE(overwritesWhole(neverFrame));
  EXPECT_FALSE(overwritesWhole(greater));
  EXPECT_FALSE(overwritesWhole(textured));
}

TEST(DecodedTextures, BytesCountedOldestEvictedHeldKept) {
  DecodedTextures cache;
  std::vector<u32> released;
  const DecodedTextures::Release release = [&](DecodedTexture& e) { released.push_back(e.texture); };
  constexpr u64 kSide = 1024;
  constexpr u64 kTexture = kSide * kSide * DecodedTextures::kTexelBytes;
  EXPECT_EQ(kTexture, 4'194'304u);
  // 96 textures of 4 MiB fill the cache to 384 MiB exactly, one used after another.
  for (u32 i = 0; i < 96; ++i) {
    GsDrawState p;
    p.tbp = i;
    p.tw = p.th = kSide;
    cache.makeRoom(kTexture, release);
    DecodedTexture& e = cache.insert(decodedTextureKey(p, 0), {.texture = i + 1, .bytes = kTexture});
    cache.use(e);
    if (i == 3) e.holds = 1;  // chosen by the run being drawn
  }
  EXPECT_EQ(cache.bytes(), 96 * kTexture);
  EXPECT_TRUE(released.empty());
  cache.makeRoom(kTexture, release);
  // Down to 288 MiB with the new one: 72 textures stay, the held fourth among them.
  EXPECT_EQ(cache.bytes() + kTexture, 72 * kTexture);
  const std::vector<u32> expected = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
  EXPECT_EQ(released, expected);
  GsDrawState held;
  held.tbp = 3;
  held.tw = held.th = kSide;
  EXPECT_NE(cache.find(decodedTextureKey(held, 0)), nullptr);
}

TEST(DecodedTextures, KeysByPaletteOrTexa) {
  GsDrawState p;
  p.tbp = 0x100;
  p.tbw = 4;
  p.tpsm = kPsmT8;
  p.tw = 256;
  p.th = 128;
  p.clutSerial = 7;
  p.csa = 16;
  p.ta0 = 0x80;
  EXPECT_EQ(decodedTextureKey(p, 3).words, (std::array<u32, 9>{0x100, 4, kPsmT8, 256, 128, 7, 3, 16, 0}));
  p.tpsm = kPsmCt16;
  p.aem = 1;
  p.ta1 = 0x7F;
  EXPECT_EQ(decodedTextureKey(p, 3).words, (std::array<u32, 9>{0x100, 4, kPsmCt16, 256, 128, 0, 0, 0, 0x17F80}));
  // From h = 0: h = word - h x 0x61C8864680B583EB over the nine words
  // (worked out with Python's integers modulo 2^64).
  const DecodedTextureKey one{{1}};
  EXPECT_EQ(decodedTextureHash(one), 492214389440211041u);
}

}  // namespace
