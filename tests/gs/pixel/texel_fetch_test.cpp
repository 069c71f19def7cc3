// The one-texel fetch: wrap modes, the address of every format against
// GsMemory's own address rule, the decode through TEXA and the CLUT, and
// coordinates and bases far outside the texture and the memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gs/pixel/texel_coords.h"
#include "texture_support.h"

namespace {

using namespace testing_support;
using namespace wrap_mode;

constexpr s32 kIntMin = std::numeric_limits<s32>::min();
constexpr s32 kIntMax = std::numeric_limits<s32>::max();

TEST(WrapCoord, Table) {
  const struct {
    u32 mode;
    s32 size;
    u32 lo, hi;
    s32 c, wrapped;
  } cases[] = {
      {kRepeat, 256, 0, 0, -1, 255},
      {kRepeat, 256, 0, 0, 256 + 17, 17},
      {kRepeat, 256, 0, 0, kIntMin, 0},
      {kRepeat, 256, 0, 0, kIntMax, 255},
      {kRepeat, 1, 0, 0, 5, 0},
      {kRepeat, 1, 0, 0, -7, 0},
      {kClamp, 256, 0, 0, -1, 0},
      {kClamp, 256, 0, 0, 5000, 255},
      {kClamp, 256, 0, 0, 255, 255},
      {kClamp, 256, 0, 0, kIntMin, 0},
      {kClamp, 256, 0, 0, kIntMax, 255},
      {kClamp, 1, 0, 0, 5, 0},
      {kClamp, 1, 0, 0, -7, 0},
      {kRegionClamp, 256, 10, 20, 3, 10},
      {kRegionClamp, 256, 10, 20, 15, 15},
      {kRegionClamp, 256, 10, 20, 25, 20},
      {kRegionClamp, 256, 10, 20, -5, 10},  // signed: -5 is below MINU
      {kRegionClamp, 256, 10, 20, kIntMin, 10},
      {kRegionClamp, 256, 20, 10, 3, 10},  // MINU above MAXU: always MAXU
      {kRegionClamp, 256, 20, 10, 15, 10},
      {kRegionClamp, 256, 20, 10, 25, 10},
      {kRegionClamp, 16, 0, 1023, 2000, 1023},  // beyond the texture, as it is
      {kRegionRepeat, 256, 0x0F, 0x20, 0x37, 0x27},
      {kRegionRepeat, 256, 0x0F, 0x20, kIntMin, 0x20},
      {kRegionRepeat, 256, 0x0F, 0x20, -1, 0x2F},
      {kRegionRepeat, 16, 0x3FF, 0x200, 0x155, 0x355},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapCoord(c.c, c.mode, c.size, c.lo, c.hi), c.wrapped)
        << "mode " << c.mode << " size " << c.size << " bounds " << c.lo << ", " << c.hi << " c " << c.c;
  }
}

// WMS and MINU, MAXU wrap columns; WMT and MINV, MAXV rows.
TEST(FetchTexel, ColumnsWrapByWmsRowsByWmt) {
  TexturedPrimitive t(kPsmCt32, 0, 4);
  clearMemory(*t.gs);
  t.prim.tw = 256;
  t.prim.th = 64;
  for (u32 v = 0; v < 64; ++v)
    for (u32 u = 0; u < 256; ++u) t.write(u, v, v << 16 | u);
  const struct {
    u32 wms, minu, maxu, wmt, minv, maxv;
    s32 u, v;
    u32 column, row;
  } cases[] = {
      {kRepeat, 0, 0, kClamp, 0, 0, -1, -1, 255, 0},
      {kRepeat, 0, 0, kClamp, 0, 0, 300, 300, 44, 63},
      {kClamp, 0, 0, kRepeat, 0, 0, -1, -1, 0, 63},
      {kRegionClamp, 10, 20, kRegionRepeat, 0x0F, 0x20, 3, 0x37, 10, 0x27},
      {kRegionRepeat, 0x0F, 0x20, kRegionClamp, 10, 20, 0x37, 3, 0x27, 10},
  };
  for (const auto& c : cases) {
    t.prim.wms = c.wms;
    t.prim.minu = c.minu;
    t.prim.maxu = c.maxu;
    t.prim.wmt = c.wmt;
    t.prim.minv = c.minv;
    t.prim.maxv = c.maxv;
    EXPECT_EQ(t.fetch(c.u, c.v), c.row << 16 | c.column) << c.wms << " " << c.wmt << " " << c.u << ", " << c.v;
  }
}

// Each texel written by GsMemory::write into otherwise zero memory reads back
// through the fetch: the fetch finds every texel where the memory's own
// address rule put it. Random bases (to the end of memory) and widths (0 and
// 1 included).
TEST(FetchTexel, ReadsWhatGsMemoryWroteInEveryFormat) {
  std::mt19937 rng(43);
  clearMemory(sharedGs());
  for (u32 psm : kTextureFormats) {
    const PsmLayout layout = psmLayout(psm);
    const u32 tbws[] = {0, 1, static_cast<u32>(rng() % 64), static_cast<u32>(rng() % 64)};
    for (u32 tbw : tbws) {
      const u32 tbp = rng() % kGsMemoryBlocks;
      TexturedPrimitive t(psm, tbp, tbw, identityEntry);
      for (int i = 0; i < 600; ++i) {
        const u32 u = rng() % 1024, v = rng() % 1024;
        const u32 value = 1 + rng() % layout.valueMask;  // never 0: a missed texel reads 0
        t.write(u, v, value);
        u32 expected = value;
        if (psm == kPsmCt16 || psm == kPsmCt16s) {
          expected = (value & 0x1F) << 3 | ((value >> 5) & 0x1F) << 11 | ((value >> 10) & 0x1F) << 19;
        }
        ASSERT_EQ(t.fetch(static_cast<s32>(u), static_cast<s32>(v)), expected)
            << std::hex << "psm " << psm << " tbp " << tbp << " tbw " << tbw << " texel " << std::dec << u << ", "
            << v;
        t.write(u, v, 0);
      }
    }
  }
}

// With fewer whole pages per page row than one, every page row falls on the
// first: PSMT8 and PSMT4 with TBW 1 (half a page), any format with TBW 0.
TEST(FetchTexel, WidthsBelowOnePageRepeatTheFirstPageRow) {
  const struct {
    u32 psm, tbw, pageHeight;
  } cases[] = {{kPsmT8, 1, 64}, {kPsmT4, 1, 128}, {kPsmT8, 0, 64},    {kPsmT4, 0, 128},
               {kPsmCt32, 0, 32}, {kPsmCt16, 0, 64}, {kPsmT4hh, 0, 32}};
  std::mt19937 rng(7);
  fillMemory(sharedGs(), 7);
  for (const auto& c : cases) {
    TexturedPrimitive t(c.psm, 0x100, c.tbw);
    for (int i = 0; i < 200; ++i) {
      const s32 u = static_cast<s32>(rng() % 1024), v = static_cast<s32>(rng() % 1024);
      ASSERT_EQ(t.fetch(u, v), t.fetch(u, v & static_cast<s32>(c.pageHeight - 1)))
          << std::hex << "psm " << c.psm << " tbw " << c.tbw << std::dec << " texel " << u << ", " << v;
    }
  }
}

TEST(FetchTexel, DecodeTable) {
  constexpr u32 kTa0 = 0x40, kTa1 = 0x90;
  // raw: what GsMemory::write stores at the texel; under: a PSMCT32 word
  // written there first (the H formats and PSMCT24 must not read its bits).
  const struct {
    const char* what;
    u32 psm, under, raw, aem, csa, texel;
  } cases[] = {
      {"PSMCT32", kPsmCt32, 0, 0x80402010, 0, 0, 0x80402010},
      {"PSMCT24 black under AEM", kPsmCt24, 0xFF000000, 0, 1, 0, 0},
      {"PSMCT24 black", kPsmCt24, 0xFF000000, 0, 0, 0, kTa0 << 24},
      {"PSMCT24 0x100 under AEM", kPsmCt24, 0xFF000000, 0x100, 1, 0, kTa0 << 24 | 0x100},
      {"PSMCT16 0x7FFF", kPsmCt16, 0, 0x7FFF, 1, 0, kTa0 << 24 | 0xF8F8F8},
      {"PSMCT16 0 under AEM", kPsmCt16, 0, 0, 1, 0, 0},
      {"PSMCT16 0", kPsmCt16, 0, 0, 0, 0, kTa0 << 24},
      {"PSMCT16 0x8000 under AEM", kPsmCt16, 0, 0x8000, 1, 0, kTa1 << 24},
      {"PSMCT16 0x8000", kPsmCt16, 0, 0x8000, 0, 0, kTa1 << 24},
      {"PSMCT16 0x0421", kPsmCt16, 0, 0x0421, 0, 0, kTa0 << 24 | 0x080808},
      {"PSMCT16S 0x801F", kPsmCt16s, 0, 0x801F, 0, 0, kTa1 << 24 | 0xF8},
      {"PSMT8 without CSA", kPsmT8, 0, 0xAB, 0, 5 * 16, colourEntry(0xAB)},
      {"PSMT8H", kPsmT8h, 0x00123456, 0xAB, 0, 5 * 16, colourEntry(0xAB)},
      {"PSMT4 CSA 1", kPsmT4, 0, 0x5, 0, 1 * 16, colourEntry(21)},
      {"PSMT4 CSA 17", kPsmT4, 0, 0x5, 0, 17 * 16, colourEntry(21)},
      {"PSMT4 CSA 31", kPsmT4, 0, 0xF, 0, 31 * 16, colourEntry(255)},
      {"PSMT4HL", kPsmT4hl, 0xC0FFFFFF, 0x7, 0, 0, colourEntry(7)},
      {"PSMT4HL CSA 15", kPsmT4hl, 0xC0FFFFFF, 0x7, 0, 15 * 16, colourEntry(247)},
      {"PSMT4HH", kPsmT4hh, 0x07FFFFFF, 0xC, 0, 2 * 16, colourEntry(44)},
  };
  clearMemory(sharedGs());
  for (const auto& c : cases) {
    TexturedPrimitive t(c.psm, 0x40, 2);
    t.prim.aem = static_cast<u8>(c.aem);
    t.prim.ta0 = kTa0;
    t.prim.ta1 = kTa1;
    t.prim.csa = c.csa;
    t.write(kPsmCt32, 3, 5, c.under);
    t.write(3, 5, c.raw);
    EXPECT_EQ(t.fetch(3, 5), c.texel) << c.what;
  }
}

TEST(FetchTexel, DepthAndUndefinedFormatsReadZero) {
  fillMemory(sharedGs(), 1);
  for (u32 psm : {kPsmZ32, kPsmZ24, kPsmZ16, kPsmZ16s, 0x03u, 0x3Fu, 0xFFFFFFFFu}) {
    TexturedPrimitive t(psm, 0, 1);
    EXPECT_EQ(t.fetch(0, 0), 0u) << std::hex << psm;
    EXPECT_EQ(t.fetch(17, 33), 0u) << std::hex << psm;
  }
}

// Coordinates from non-finite and huge S, T, Q, a zero Q and float U, V out
// of range; a texture at the last block of memory, as wide as it gets; every
// format and wrap mode. Each fetch reads the texel the wrap gives, decoded by
// the format's rules; ASan sees every access stay inside the memory and the
// CLUT.
TEST(FetchTexel, BadCoordinatesAndBasesReadDefinedTexels) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan, inf, -inf, 0.0f, -0.0f, 3.0e9f, -3.0e9f, 0.75f, -1.0e-30f};
  fillMemory(sharedGs(), 11);
  for (u32 psm : kTextureFormats) {
    for (u32 mode = 0; mode < 4; ++mode) {
      TexturedPrimitive t(psm, kGsMemoryBlocks - 1, 63);
      t.prim.wms = t.prim.wmt = mode;
      t.prim.minu = t.prim.minv = 1023;
      t.prim.maxu = t.prim.maxv = 1000;
      t.prim.csa = 31 * 16;
      t.prim.tw = 1024;
      t.prim.th = 512;
      for (float s : values) {
        for (float q : values) {
          for (const TexelCoords c : {texelOfStq(s, -s, q, t.prim.tw, t.prim.th), texelOfUv(s, q)}) {
            const u32 x = static_cast<u32>(wrapCoord(c.u, mode, t.prim.tw, 1023, 1000));
            const u32 y = static_cast<u32>(wrapCoord(c.v, mode, t.prim.th, 1023, 1000));
            ASSERT_LT(x, 1024u);
            ASSERT_LT(y, 1024u);
            ASSERT_EQ(t.fetch(c.u, c.v), t.expected(x, y))
                << std::hex << "psm " << psm << std::dec << " mode " << mode << " s " << s << " q " << q;
          }
        }
      }
    }
  }
}

// A zero Q counts as 1.
TEST(FetchTexel, ZeroQReadsAsQOne) {
  TexturedPrimitive t(kPsmCt32, 0, 1);
  fillMemory(*t.gs, 5);
  t.prim.tw = t.prim.th = 64;
  for (float q : {0.0f, -0.0f}) {
    const TexelCoords c = texelOfStq(0.5f, 0.25f, q, 64, 64);
    EXPECT_EQ(c.u, 32);
    EXPECT_EQ(c.v, 16);
    EXPECT_EQ(t.fetch(c.u, c.v), t.expected(32, 16));
  }
}

}  // namespace
