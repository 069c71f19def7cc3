// The shading library and the GS-memory pixel program as the host compiles
// them, held against the CPU pixel pipeline: the texel fetch of every format
// and wrap mode, the texture function and fog, and whole pixels of random
// drawing states drawn both ways into the same memory. Then the cases that
// only the graphics card's rules have: the depth conversion through float,
// the filter and the order of narrow writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gs/gpu/gs_memory_kit.h"
#include "gs/pixel/fog.h"
#include "gs/pixel/texel_coords.h"
#include "gs/pixel/texture_function.h"

namespace {

using namespace testing_support;

TEST(GsMemoryPixel, RandomPixelsEqualTheCpuPipeline) {
  TexturedPrimitive textured(kPsmT8, 0, 1);  // the shared GS and a CLUT
  Gs& gs = *textured.gs;
  fillMemory(gs, 61);
  std::vector<u32> twin(gs.memory.words(), gs.memory.words() + kGsMemoryWords);
  const Palettes palettes(textured.clut);
  shader::bindGsMemory(twin.data(), 1);
  Rng rng(62);
  int differing = 0;
  for (int i = 0; i < 3000 && differing < 5; ++i) {
    GsPrimitive prim = randomRegisters(rng).primitive();
    prim.clut = textured.clut.data();
    const PixelValues v = randomValues(rng);
    const int x = static_cast<int>(rng() % 640), y = static_cast<int>(rng() % 448);
    gs.drawPoint(prim, x, y, v);
    shader::drawSample(pointPrim(prim, v), static_cast<u32>(x), static_cast<u32>(y));
    if (std::memcmp(twin.data(), gs.memory.words(), kGsMemoryBytes) != 0) {
      ++differing;
      ADD_FAILURE() << "case " << i << ": frame psm " << prim.fpsm << " depth " << prim.zpsm << " key "
                    << pixelKeyOf(prim);
      std::copy_n(gs.memory.words(), kGsMemoryWords, twin.begin());
    }
  }
  shader::bindGsMemory(nullptr, 0);
}

TEST(GsMemoryPixel, FetchTexelOfEveryFormatAndWrapEqualsTheCpu) {
  Rng rng(63);
  Gs& gs = sharedGs();
  fillMemory(gs, 64);
  shader::bindGsMemory(gs.memory.words(), 1);
  for (u32 psm : kTextureFormats) {
    TexturedPrimitive t(psm, rng() % 0x4000, 1 + rng() % 10);
    const Palettes palettes(t.clut);
    for (int i = 0; i < 500; ++i) {
      GsPrimitive& p = t.prim;
      p.tw = 1 << (rng() % 11);
      p.th = 1 << (rng() % 11);
      p.wms = rng() % 4;
      p.wmt = rng() % 4;
      p.minu = rng() % 1024;
      p.maxu = rng() % 1024;
      p.minv = rng() % 1024;
      p.maxv = rng() % 1024;
      p.csa = (rng() % 32) * 16;
      p.ta0 = rng() % 256;
      p.ta1 = rng() % 256;
      p.aem = rng() % 2;
      PrimState s = primStateOf(p);
      s.clutSlot = kSlot;
      const s32 u = static_cast<s32>(rng() % 4096) - 2048, v = static_cast<s32>(rng() % 4096) - 2048;
      ASSERT_EQ(shader::fetchTexel(s, u, v), t.fetch(u, v)) << "psm " << psm << " at " << u << ", " << v;
      ASSERT_EQ(shader::wrapCoord(u, p.tw, p.wms, p.minu, p.maxu),
                static_cast<u32>(wrapCoord(u, p.wms, p.tw, p.minu, p.maxu)));
    }
  }
  shader::bindGsMemory(nullptr, 0);
}

// One texel's rules, each with a memory of one value.
TEST(GsMemoryPixel, TexelRules) {
  TexturedPrimitive t(kPsmT4, 0, 2, identityEntry);
  const Palettes palettes(t.clut);
  clearMemory(*t.gs);
  shader::bindGsMemory(t.gs->memory.words(), 1);
  auto state = [&](u32 psm, u32 csa, u32 aem) {
    t.prim.tpsm = psm;
    t.prim.csa = csa;
    t.prim.aem = aem;
    t.prim.ta0 = 0x40;
    t.prim.ta1 = 0xC0;
    PrimState s = primStateOf(t.prim);
    s.clutSlot = kSlot;
    return s;
  };
  t.write(kPsmT8, 5, 6, 0x1F);
  EXPECT_EQ(shader::fetchTexel(state(kPsmT8, 0xF0, 0), 5, 6), 0x1Fu);  // no csa for 8-bit indices
  t.write(kPsmT4, 5, 6, 0xF);
  EXPECT_EQ(shader::fetchTexel(state(kPsmT4, 0xF0, 0), 5, 6), 0xFFu);
  EXPECT_EQ(shader::fetchTexel(state(kPsmT4, 0x100, 0), 5, 6), 0x0Fu);  // CSA 16: (0x100 + 0xF) wraps to 0x0F
  t.write(kPsmCt16, 5, 6, 0x8000);
  EXPECT_EQ(shader::fetchTexel(state(kPsmCt16, 0, 1), 5, 6), 0xC0000000u);  // bit 15: ta1 even when black
  t.write(kPsmCt16, 5, 6, 0);
  EXPECT_EQ(shader::fetchTexel(state(kPsmCt16, 0, 1), 5, 6), 0u);
  EXPECT_EQ(shader::fetchTexel(state(kPsmCt16, 0, 0), 5, 6), 0x40000000u);
  t.write(kPsmCt32, 5, 6, 0xAB000000);
  EXPECT_EQ(shader::fetchTexel(state(kPsmCt24, 0, 1), 5, 6), 0u);
  EXPECT_EQ(shader::fetchTexel(state(kPsmCt24, 0, 0), 5, 6), 0x40000000u);
  EXPECT_EQ(shader::fetchTexel(state(kPsmZ32, 0, 0), 5, 6), 0u);  // no texture format
  shader::bindGsMemory(nullptr, 0);
}

// shadeWith against the CPU's coordinates, texture function and fog.
TEST(GsMemoryPixel, ShadeWithEqualsTheCpuStages) {
  TexturedPrimitive t(kPsmCt32, 0x200, 4);
  Gs& gs = *t.gs;
  fillMemory(gs, 65);
  shader::bindGsMemory(gs.memory.words(), 1);
  const Palettes palettes(t.clut);
  Rng rng(66);
  for (int i = 0; i < 4000; ++i) {
    GsPrimitive& p = t.prim;
    p.tme = rng() % 4 != 0;
    p.fst = rng() % 2;
    p.tcc = rng() % 2;
    p.tfx = rng() % 4;
    p.fge = rng() % 2;
    p.fogR = static_cast<s32>(rng() % 256);
    p.fogG = static_cast<s32>(rng() % 256);
    p.fogB = static_cast<s32>(rng() % 256);
    p.tw = 1 << (rng() % 11);
    p.th = 1 << (rng() % 11);
    PrimState s = primStateOf(p);
    s.clutSlot = kSlot;
    const PixelValues v = randomValues(rng);
    SourceColour want{v.R, v.G, v.B, v.A};
    if (p.tme) {
      const TexelCoords c = p.fst ? texelOfUv(v.U, v.V) : texelOfStq(v.S, v.T, v.Q, p.tw, p.th);
      applyTextureFunction(p, t.fetch(c.u, c.v), want);
    }
    if (p.fge) applyFog(p, v.fog, want);
    const shader::int4 got = shader::shadeWith(s, shader::int4(v.R, v.G, v.B, v.A), v.S, v.T, v.Q,
                                               static_cast<float>(v.U), static_cast<float>(v.V), v.fog, 0);
    ASSERT_EQ((SourceColour{got.x, got.y, got.z, got.w}), want) << "case " << i;
  }
  shader::bindGsMemory(nullptr, 0);
}

TEST(GsMemoryPixel, ZeroQTakesOne) {
  TexturedPrimitive t(kPsmCt32, 0, 4);
  clearMemory(*t.gs);
  t.write(8, 3, 0x11223344);
  shader::bindGsMemory(t.gs->memory.words(), 1);
  t.prim.tfx = 1;  // decal
  t.prim.tcc = 1;
  t.prim.tw = 16;
  t.prim.th = 16;
  const PrimState s = primStateOf(t.prim);
  // s x tw = 8.5, t x th = 3.2 with q taken as 1.
  const shader::int4 c = shader::shadeWith(s, shader::int4(1, 2, 3, 4), 0.53125f, 0.2f, 0.0f, 0, 0, 0, 0);
  EXPECT_EQ(rgba(u32(c.x), u32(c.y), u32(c.z), u32(c.w)), 0x11223344u);
  shader::bindGsMemory(nullptr, 0);
}

// The filter: on a texel centre it gives that texel alone; half-way between
// four texels their mean by sixteenths.
TEST(GsMemoryPixel, FilterOnACentreReadsOneTexel) {
  TexturedPrimitive t(kPsmCt32, 0, 4);
  clearMemory(*t.gs);
  for (u32 v = 0; v < 8; ++v)
    for (u32 u = 0; u < 8; ++u) t.write(u, v, rgba(u * 30, v * 30, 200, 0x80));
  shader::bindGsMemory(t.gs->memory.words(), 1);
  t.prim.tw = 8;
  t.prim.th = 8;
  t.prim.linear = 1;
  const PrimState s = primStateOf(t.prim);
  EXPECT_EQ(shader::filteredTexel(s, 3.5f, 5.5f), rgba(90, 150, 200, 0x80));
  EXPECT_EQ(shader::filteredTexel(s, 4.0f, 6.0f), rgba(105, 165, 200, 0x80));  // (90 + 120) / 2, (150 + 180) / 2
  EXPECT_EQ(shader::filteredTexel(s, 3.75f, 5.5f), rgba(97, 150, 200, 0x80));  // 90 x 12/16 + 120 x 4/16 = 97.5
  shader::bindGsMemory(nullptr, 0);
}

Prim planeDepth(float z0, u32 zpsm, u32 zmax) {
  Prim p{};
  p.s.fbw = 1;
  p.s.zbp = 0x100;
  p.s.zpsm = zpsm;
  p.s.zmax = zmax;
  p.s.ztst = 1;
  p.s.flags = shader::F_ZTEST | shader::F_ZWRITE;
  p.s.sx1 = p.s.sy1 = 63;
  p.pl[0] = z0;
  return p;
}

TEST(GsMemoryPixel, DepthClampsBelowTwoToThe32) {
  // 4,294,967,295 as a float plane value is 2^32.
  EXPECT_EQ(shader::depthAt(planeDepth(4294967295.0f, kPsmZ32, 0xFFFFFFFF), 0, 0), 4294967040u);
  EXPECT_EQ(shader::depthAt(planeDepth(-5.0f, kPsmZ32, 0xFFFFFFFF), 0, 0), 0u);
  auto gs = std::make_unique<Gs>();
  clearMemory(*gs);
  shader::bindGsMemory(gs->memory.words(), 1);
  for (u32 zpsm : {kPsmZ16, kPsmZ32}) {
    const u32 zmax = zpsm == kPsmZ16 ? 0xFFFF : 0xFFFFFFFF;
    shader::drawSample(planeDepth(4294967295.0f, zpsm, zmax), 2, 3);
    EXPECT_EQ(gs->memory.read(zpsm, 0x100, 1, 2, 3), zpsm == kPsmZ16 ? 0xFFFFu : 4294967040u);
  }
  shader::bindGsMemory(nullptr, 0);
}

// The conversion through float equals the exact truncation for doubles the
// planes give: float products and sums.
TEST(GsMemoryPixel, DepthConversionIsExact) {
  Rng rng(67);
  for (int i = 0; i < 100000; ++i) {
    const float a = static_cast<float>(rng() % 65537), b = moderateFloat(rng, 16), c = moderateFloat(rng, 8);
    const double exact = static_cast<double>(a) * 65536.0 + static_cast<double>(b) * static_cast<double>(c);
    const shader::ShaderDouble z = shader::ShaderDouble(a) * shader::ShaderDouble(65536) +
                                   shader::ShaderDouble(b) * shader::ShaderDouble(c);
    const u32 want = exact >= 4294967040.0 ? 4294967040u : exact > 0 ? static_cast<u32>(exact) : 0u;
    ASSERT_EQ(shader::depthOfDouble(z), want) << a << " " << b << " " << c;
  }
}

// A 16-bit frame with two pixels in one word, one written by each of two
// primitives: both halves survive.
TEST(GsMemoryPixel, TwoHalvesOfOneWordBothSurvive) {
  auto gs = std::make_unique<Gs>();
  fillMemory(*gs, 68);
  shader::bindGsMemory(gs->memory.words(), 1);
  Prim p{};
  p.s.fbw = 1;
  p.s.fpsm = kPsmCt16;
  p.s.flags = shader::F_FB16 | shader::F_ZCONST;
  p.s.sx1 = p.s.sy1 = 63;
  p.s.flat = 0xFF0000F8;  // red, alpha bit
  // The pixel of the page that shares pixel (0, 0)'s word.
  const u32 h0 = shader::addr16(shader::SWIZZLE_T16, 0, 1, 0, 0);
  u32 x1 = 0, y1 = 0;
  for (u32 i = 0; i < 64 * 64; ++i)
    if (shader::addr16(shader::SWIZZLE_T16, 0, 1, i % 64, i / 64) == (h0 ^ 1)) x1 = i % 64, y1 = i / 64;
  ASSERT_NE(x1 + y1, 0u);
  shader::drawSample(p, 0, 0);
  p.s.flat = 0x00F80000;  // blue
  shader::drawSample(p, x1, y1);
  EXPECT_EQ(gs->memory.read(kPsmCt16, 0, 1, 0, 0), 0x801Fu);
  EXPECT_EQ(gs->memory.read(kPsmCt16, 0, 1, static_cast<int>(x1), static_cast<int>(y1)), 0x7C00u);
  shader::bindGsMemory(nullptr, 0);
}

// AFAIL 3 on a failing pixel writes R, G, B and keeps the alpha byte and the
// depth; DATE with DATM clear leaves a pixel whose alpha bit 7 is set.
TEST(GsMemoryPixel, AfailRgbOnlyAndDestinationAlpha) {
  auto gs = std::make_unique<Gs>();
  clearMemory(*gs);
  shader::bindGsMemory(gs->memory.words(), 1);
  Prim p{};
  p.s.fbw = 1;
  p.s.zbp = 0x100;
  p.s.zpsm = kPsmZ32;
  p.s.zmax = 0xFFFFFFFF;
  p.s.ztst = 1;
  p.s.atst = 0;  // never
  p.s.afail = 3;
  p.s.flags = shader::F_ZCONST | shader::F_ZTEST | shader::F_ZWRITE | shader::F_ATE;
  p.s.sx1 = p.s.sy1 = 63;
  p.s.zConst = 1234;
  p.s.flat = 0x40102030;
  gs->memory.write(kPsmCt32, 0, 1, 4, 4, 0x99AABBCC);
  gs->memory.write(kPsmZ32, 0x100, 1, 4, 4, 77);
  shader::drawSample(p, 4, 4);
  EXPECT_EQ(gs->memory.read(kPsmCt32, 0, 1, 4, 4), 0x99102030u);
  EXPECT_EQ(gs->memory.read(kPsmZ32, 0x100, 1, 4, 4), 77u);

  p.s.flags = shader::F_ZCONST | shader::F_DATE;
  gs->memory.write(kPsmCt32, 0, 1, 5, 4, 0x80000001);
  gs->memory.write(kPsmCt32, 0, 1, 6, 4, 0x7F000001);
  shader::drawSample(p, 5, 4);
  shader::drawSample(p, 6, 4);
  EXPECT_EQ(gs->memory.read(kPsmCt32, 0, 1, 5, 4), 0x80000001u);
  EXPECT_EQ(gs->memory.read(kPsmCt32, 0, 1, 6, 4), 0x40102030u);
  shader::bindGsMemory(nullptr, 0);
}

}  // namespace
