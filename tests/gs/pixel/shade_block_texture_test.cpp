// The 8-pixel kernel's texture stage on one group: the edges of the byte
// range of the texture-feedback test, which lanes take part in it, the
// refusal of formats the 8-texel fetch does not serve, the one-texel fetch of
// the live lanes of such a format, and the linear filter bit, which the CPU
// pipeline does not read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gs/pixel/fetch_texel.h"
#include "kernel_group.h"
#include "texture_support.h"

namespace {

using namespace testing_support;

constexpr u64 kTcc = u64{1} << 34;
constexpr u64 kDecal = u64{1} << 35;
constexpr u32 kTextureLog2 = 10;  // 1024 x 1024
constexpr u32 kTextureWidth = 16;  // TBW: 8 PSMT8 pages a row, 16 PSMCT16 pages
constexpr u32 kFramePage = 64;     // frame pages 64..127, depth pages 0..63
constexpr int kX = 8;

u64 tex0(u32 psm, u32 tbp) {
  return u64{tbp} | u64{kTextureWidth} << 14 | u64{psm} << 20 | u64{kTextureLog2} << 26 | u64{kTextureLog2} << 30 |
         kTcc | kDecal;
}

// A UV-textured group (DECAL with TCC: each pixel stores its texel) over a
// 64-pixel PSMCT32 frame at page 64 with PSMZ32 depth at page 0 (the depth
// test ALWAYS, not written), the texture at tbp: with ZTE the group's byte
// range runs from its depth words to its frame words.
struct TexturedGroup {
  Group t;
  ClutTable clut{};
  DrawRegisters regs;

  TexturedGroup(u32 psm, u32 tbp, bool depthTest) {
    for (u32 i = 0; i < clut.size(); ++i) clut[i] = colourEntry(i);
    regs.prim = kPrimTme | kPrimFst;
    regs.frame = {.fbp = kFramePage, .fbw = 1};
    regs.zbuf = {.zbp = 0, .psm = kPsmZ32, .zmsk = 1};
    regs.test = {.zte = depthTest ? 1u : 0u, .ztst = GsTest::kZtstAlways};
    regs.tex0 = tex0(psm, tbp);
    regs.texa = 0x40 | u64{0x90} << 32;
  }

  GsPrimitive primitive() const {
    GsPrimitive p = regs.primitive();
    p.clut = clut.data();
    return p;
  }
  // Lane i reads texel (u, v).
  void aim(int lane, u32 u, u32 v) {
    t.block.U[lane] = static_cast<float>(u * 16 + 8);
    t.block.V[lane] = static_cast<float>(v * 16 + 8);
  }
  std::vector<u32> memory() { return {t.words(), t.words() + GsMemory::kWords}; }
  bool holds(const std::vector<u32>& memory) {
    return std::memcmp(t.words(), memory.data(), memory.size() * sizeof(u32)) == 0;
  }
};

struct Texel {
  u32 u, v;
};

// The texel of the PSMT8 texture at block 0 whose byte is b (it covers the
// first 128 pages).
Texel psmt8TexelAt(u32 b) {
  constexpr u32 kPagesPerRow = kTextureWidth / 2;
  const u32 page = b / kPageBytes, entry = b % kPageBytes;
  for (u32 v = 0; v < 64; ++v) {
    for (u32 u = 0; u < 128; ++u) {
      if (kSwizzle.t8()[v * 128 + u] == entry) return {page % kPagesPerRow * 128 + u, page / kPagesPerRow * 64 + v};
    }
  }
  std::abort();
}

// A byte far above the frame words of row kY, inside the texture.
constexpr u32 kFarByte = 110 * kPageBytes + 100;

// The group's frame bytes [lo, hi) (columns kX..kX + count - 1 of row kY).
struct Range {
  u32 lo = 0xFFFFFFFF, hi = 0;
};
Range frameBytes(const GsPrimitive& p, int count) {
  Range r;
  for (int i = 0; i < count; ++i) {
    r.lo = std::min(r.lo, frameIndex(p, kX + i) * 4);
    r.hi = std::max(r.hi, frameIndex(p, kX + i) * 4 + 4);
  }
  return r;
}

// Draws the group with every lane's texel far away but one lane's at byte
// b; true when the kernel drew it (memory changed, 8 pixels), false when it
// refused (memory and count as before).
bool drawsWithTexelAt(TexturedGroup& g, const GsPrimitive& p, int lane, u32 b, int count = 8) {
  const Texel far = psmt8TexelAt(kFarByte), near = psmt8TexelAt(b);
  EXPECT_EQ(addr8(0, kTextureWidth, near.u, near.v), b);
  for (int i = 0; i < 8; ++i) g.aim(i, far.u, far.v);
  g.aim(lane, near.u, near.v);
  const std::vector<u32> before = g.memory();
  const bool drawn = g.t.draw(p, kX, count);
  if (drawn) {
    EXPECT_EQ(g.t.pixels, static_cast<u64>(count));
    std::memcpy(g.t.words(), before.data(), before.size() * sizeof(u32));
  } else {
    EXPECT_EQ(g.t.pixels, 0u);
    EXPECT_TRUE(g.holds(before));
  }
  return drawn;
}

// Byte offsets lo - 4 and hi miss the group's frame bytes; lo - 3 and hi - 1
// meet them, in the lowest and the highest lane.
TEST(ShadeBlockTexture, FeedbackRangeEdges) {
  TexturedGroup g(kPsmT8, 0, false);
  const GsPrimitive p = g.primitive();
  ASSERT_EQ(pixelKeyOf(p), 0x03u);
  ASSERT_TRUE(p.texFeedback);
  const Range r = frameBytes(p, 8);
  const struct {
    u32 byte;
    bool drawn;
  } cases[] = {{r.lo - 4, true}, {r.lo - 3, false}, {r.hi - 1, false}, {r.hi, true}};
  for (const auto& c : cases) {
    for (const int lane : {0, 7}) {
      EXPECT_EQ(drawsWithTexelAt(g, p, lane, c.byte), c.drawn) << c.byte << " lane " << lane;
    }
  }
}

// A texel in a depth word of the group refuses it with ZTE, also when depth
// is not written, and not without ZTE.
TEST(ShadeBlockTexture, DepthCountsWithZteAlone) {
  for (const u32 zmsk : {1u, 0u}) {
    TexturedGroup g(kPsmT8, 0, true);
    g.regs.zbuf.zmsk = zmsk;
    const GsPrimitive p = g.primitive();
    ASSERT_EQ(pixelKeyOf(p), 0x13u);
    ASSERT_TRUE(p.texFeedback);
    EXPECT_FALSE(drawsWithTexelAt(g, p, 2, depthIndex(p, kX + 3) * 4 + 1)) << zmsk;
  }
  TexturedGroup g(kPsmT8, 0, false);
  const GsPrimitive p = g.primitive();
  ASSERT_TRUE(p.texFeedback);
  EXPECT_TRUE(drawsWithTexelAt(g, p, 2, depthIndex(p, kX + 3) * 4 + 1));
}

// Lane 5's texel in the frame word of lane 0: with 2 pixels lane 5 is off and
// takes no part; with 6 it refuses the group.
TEST(ShadeBlockTexture, LanesOffTakeNoPart) {
  TexturedGroup g(kPsmT8, 0, false);
  const GsPrimitive p = g.primitive();
  const u32 b = frameIndex(p, kX) * 4 + 2;
  EXPECT_TRUE(drawsWithTexelAt(g, p, 5, b, 2));
  EXPECT_FALSE(drawsWithTexelAt(g, p, 5, b, 6));
}

// Every lane failing the depth test ends the group before the texture: not
// refused, though each lane's texel lies in its own frame word, and nothing
// fetched (the texels' pages are closed).
TEST(ShadeBlockTexture, AGroupFailingDepthFetchesNothing) {
  TexturedGroup g(kPsmT8, 0, true);
  g.regs.test.ztst = GsTest::kZtstGreater;
  const GsPrimitive p = g.primitive();
  ASSERT_TRUE(p.texFeedback);
  std::vector<u32> texelWords;
  for (int i = 0; i < 8; ++i) {
    g.t.words()[depthIndex(p, kX + i)] = 0xFFFFFFFF;
    g.t.block.z[i] = 5;
    const Texel at = psmt8TexelAt(frameIndex(p, kX + i) * 4);
    g.aim(i, at.u, at.v);
    texelWords.push_back(frameIndex(p, kX + i));
  }
  const std::vector<u32> before = g.memory();
  {
    // The texels are the frame words, which the failing test does not read either.
    const ClosedPages closed(g.t.g, texelWords);
    ASSERT_FALSE(closed.holds(depthIndex(p, kX)));
    EXPECT_TRUE(g.t.draw(p, kX, 8));
  }
  EXPECT_EQ(g.t.pixels, 0u);
  EXPECT_TRUE(g.holds(before));
}

// A PSMCT16 texture over the frame: every group is refused before anything is
// stored, and the span function's scalar redo draws what pixel order gives.
TEST(ShadeBlockTexture, AFormatTheFetchDoesNotServeRefusesUnderFeedback) {
  TexturedGroup g(kPsmCt16, kFramePage * kPageBlocks, false);
  const GsPrimitive p = g.primitive();
  ASSERT_TRUE(p.texFeedback);
  fillMemory(*g.t.g.gs, 16);
  for (int i = 0; i < 8; ++i) g.aim(i, static_cast<u32>(kX + i - 1), kY);
  const std::vector<u32> before = g.memory();
  for (int count = 1; count <= 8; ++count) {
    EXPECT_FALSE(g.t.draw(p, kX, count)) << count;
    EXPECT_EQ(g.t.pixels, 0u);
    EXPECT_TRUE(g.holds(before)) << count;
  }
  // The span: each pixel reads the halfword at its left, whose word the pixel
  // before may just have stored.
  const std::unique_ptr<Gs> scalar = std::make_unique<Gs>();
  std::memcpy(scalar->memory.words(), g.t.words(), GsMemory::kWords * sizeof(u32));
  SpanStart s{};
  s.U = (kX - 1) * 16.0f + 8.0f;
  s.dU = 16.0f;
  s.V = kY * 16.0f + 8.0f;
  const GsVertex flat{};
  const KernelForms& forms = formsOfKey(0x03);
  forms.kernelSpan(g.t.g.gs.get(), &p, kY, kX, kX + 40, &s, &flat);
  forms.scalarSpan(scalar.get(), &p, kY, kX, kX + 40, &s, &flat);
  EXPECT_EQ(std::memcmp(scalar->memory.words(), g.t.words(), GsMemory::kWords * sizeof(u32)), 0);
}

// A PSMCT16 texture apart from the frame and depth: each live lane fetches
// its texel by itself; lanes past count and lanes that failed the depth test
// fetch nothing (their texels' pages are closed).
TEST(ShadeBlockTexture, AFormatTheFetchDoesNotServeIsFetchedLaneByLane) {
  constexpr u32 kTexturePage = 200;
  constexpr u32 kUnreadRow = 512;  // page row 8 of the texture: page 328
  for (const bool depthTest : {false, true}) {
    TexturedGroup g(kPsmCt16, kTexturePage * kPageBlocks, depthTest);
    g.regs.test.ztst = GsTest::kZtstGequal;
    const GsPrimitive p = g.primitive();
    ASSERT_FALSE(p.texFeedback);
    TexturedPrimitive texture(kPsmCt16, p.tbp, p.tbw);
    texture.gs = g.t.g.gs.get();
    texture.prim = p;
    constexpr int kCount = 5;
    std::vector<u32> unread;
    for (int i = 0; i < 8; ++i) {
      // Lane 1 fails the depth test where there is one.
      g.t.words()[depthIndex(p, kX + i)] = i == 1 ? 100 : 0;
      g.t.block.z[i] = 50;
      const bool live = i < kCount && !(depthTest && i == 1);
      const Texel at{static_cast<u32>(i * 3), live ? 7u : kUnreadRow};
      g.aim(i, at.u, at.v);
      texture.write(at.u, at.v, 0x8000 | (0x421 * static_cast<u32>(i + 1)));
      if (!live) unread.push_back(addr16(kSwizzle.t16(), p.tbp, p.tbw, at.u, at.v) / 2);
    }
    std::vector<u32> expected(8);
    for (int i = 0; i < 8; ++i) expected[i] = texture.fetch(i * 3, 7);
    {
      const ClosedPages closed(g.t.g, unread);
      ASSERT_FALSE(closed.holds(addr16(kSwizzle.t16(), p.tbp, p.tbw, 0, 7) / 2));
      EXPECT_TRUE(g.t.draw(p, kX, kCount)) << depthTest;
    }
    for (int i = 0; i < kCount; ++i) {
      if (depthTest && i == 1) continue;
      EXPECT_EQ(g.t.words()[frameIndex(p, kX + i)], expected[i]) << depthTest << " lane " << i;
    }
  }
}

// The linear filter bit: the CPU pipeline draws the same picture with it set
// or clear.
TEST(ShadeBlockTexture, LinearFilteringDrawsTheSamePicture) {
  GuardedGs pictures[2];
  SpanStart s{};
  s.S = 0.01f;
  s.dS = 0.0037f;
  s.T = 0.5f;
  s.dT = 0.001f;
  s.Q = 1.0f;
  s.dQ = 0.002f;
  const GsVertex flat{};
  for (int linear = 0; linear < 2; ++linear) {
    TexturedGroup g(kPsmT8, 0, false);
    g.regs.prim = kPrimTme;
    GsPrimitive p = g.primitive();
    p.linear = static_cast<u8>(linear);
    fillMemory(*pictures[linear].gs, 7);
    formsOfKey(0x01).kernelSpan(pictures[linear].gs.get(), &p, kY + 70, 0, 63, &s, &flat);
  }
  EXPECT_EQ(std::memcmp(pictures[0].words(), pictures[1].words(), GsMemory::kWords * sizeof(u32)), 0);
}

}  // namespace
