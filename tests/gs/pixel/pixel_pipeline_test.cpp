// The whole per-pixel pipeline: settings that make a feature trivial draw
// exactly what the primitive without the feature draws, and the order of the
// colour store and the depth write within one pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "gs/pixel/draw_pixel.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;

// Pixels at random places of a 128 x 64 area with random colours, depths and
// fog over the same random memory: both primitives must leave the same memory
// and count the same pixels.
void expectSameDrawing(const DrawRegisters& a, const DrawRegisters& b, const char* what) {
  const GsPrimitive pa = a.primitive(), pb = b.primitive();
  ASSERT_NE(pa.pixelFunction, pb.pixelFunction) << what << ": the same instance proves nothing";
  PixelGs ga, gb;
  std::mt19937 rng(0x41);
  std::generate_n(ga.words(), kGsMemoryWords, rng);
  std::copy_n(ga.words(), kGsMemoryWords, gb.words());
  u64 counted[2] = {0, 0};
  for (int i = 0; i < 3000; ++i) {
    PixelValues v;
    v.z = rng();
    v.R = static_cast<int>(rng() & 0xFF);
    v.G = static_cast<int>(rng() & 0xFF);
    v.B = static_cast<int>(rng() & 0xFF);
    v.A = static_cast<int>(rng() & 0xFF);
    v.fog = static_cast<u8>(rng());
    const int x = static_cast<int>(rng() & 127), y = static_cast<int>(rng() & 63);
    u64 before = pixelsWritten;
    ga.draw(pa, x, y, v);
    counted[0] += pixelsWritten - before;
    before = pixelsWritten;
    gb.draw(pb, x, y, v);
    counted[1] += pixelsWritten - before;
  }
  EXPECT_GT(counted[0], 0u) << what;
  EXPECT_EQ(counted[0], counted[1]) << what;
  EXPECT_TRUE(std::equal(ga.words(), ga.words() + kGsMemoryWords, gb.words())) << what;
}

// A base with the run-time features on: FBA, COLCLAMP off, a partial frame
// mask, DATE, blending with PABE.
DrawRegisters base() {
  DrawRegisters r;
  r.frame = {.fbp = 0, .fbw = 2, .psm = kPsmCt32, .fbmsk = 0x0000F00F};
  r.zbuf = {.zbp = 256, .psm = kPsmZ24};
  r.fba = 1;
  r.colclamp = 0;
  r.pabe = 1;
  r.prim = kPrimAbe;
  r.alpha = {0, 1, 0, 1, 0};
  r.test = {.date = 1, .datm = 0};
  return r;
}

TEST(PixelPipeline, AlphaTestAlwaysEqualsNoAlphaTest) {
  for (u32 afail = 0; afail < 4; ++afail) {
    DrawRegisters with = base(), without = base();
    with.test.ate = 1;
    with.test.atst = GsTest::kAtstAlways;
    with.test.afail = afail;
    with.test.zte = without.test.zte = 1;
    with.test.ztst = without.test.ztst = GsTest::kZtstGequal;
    expectSameDrawing(with, without, "ATST ALWAYS");
  }
}

// The depth stage under ZTST ALWAYS with ZMSK neither decides nor writes.
TEST(PixelPipeline, DepthAlwaysWithoutWritesEqualsNoDepthTest) {
  DrawRegisters with = base(), without = base();
  with.test.zte = 1;
  with.test.ztst = GsTest::kZtstAlways;
  with.zbuf.zmsk = 1;
  expectSameDrawing(with, without, "ZTST ALWAYS with ZMSK");
}

// (Cs - 0) x FIX 0x80 >> 7 + 0 is Cs.
TEST(PixelPipeline, IdentityBlendEqualsNoBlend) {
  for (u32 pabe = 0; pabe < 2; ++pabe) {
    DrawRegisters with = base(), without = base();
    with.alpha = {::Alpha::kCs, ::Alpha::kZero, ::Alpha::kFix, ::Alpha::kZero, 0x80};
    with.pabe = without.pabe = pabe;
    without.prim = 0;
    expectSameDrawing(with, without, "identity blend");
  }
}

// FST means nothing without a texture: both keys share one instance.
TEST(PixelPipeline, FstWithoutTextureEqualsFstClear) {
  DrawRegisters with = base(), without = base();
  with.prim |= kPrimFst;
  const GsPrimitive pa = with.primitive(), pb = without.primitive();
  EXPECT_EQ(pixelKeyOf(pa), pixelKeyOf(pb) | pixel_key::kFst);
  EXPECT_EQ(pa.pixelFunction, pb.pixelFunction);
}

// A PSMZ24 depth word that is the pixel's own frame word: the colour is
// stored first, and the depth write keeps the top byte just stored. A kick
// places both buffers on pages, where a pixel's two words never meet, so the
// record's depth base is moved by hand: pixel (0, 0) is in block 0 of the
// frame's page and in block 24 of the depth buffer's.
TEST(PixelPipeline, OwnFrameWordTakesColourThenDepth) {
  DrawRegisters regs;
  regs.frame = {.fbp = 1, .fbw = 1};
  regs.zbuf = {.psm = kPsmZ24};
  regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
  GsPrimitive p = regs.primitive();
  p.zbp = p.fbp - 24;
  PixelGs fixture;
  RowAddress row;
  makeRowAddress(&row, p, 0);
  ASSERT_EQ(row.frame.at(0), row.depth.at(0));
  fixture.draw(p, 0, 0, 0xC1B2A394, 0x123456);
  EXPECT_EQ(fixture.words()[row.frame.at(0)], 0xC1123456u);
}

}  // namespace
