// Texturing inside the per-pixel and span functions: the texel coordinates
// each takes from S, T, Q and from U, V as it gets them, the texture
// function's result going on to the later stages, and pixel order when a
// primitive samples its own frame.
#include <gtest/gtest.h>

#include <limits>

#include "gs/pixel/draw_span.h"
#include "pixel_kit.h"

namespace {

using namespace testing_support;
using namespace gs_reg;

// A 256 x 256 PSMCT32 texture at page 64, REPEAT, DECAL with TCC, under a
// frame at page 0.
constexpr u32 kTexturePage = 64;
constexpr u64 kTcc = u64{1} << 34;
constexpr u64 kDecal = u64{1} << 35;

u64 tex0(u32 tbp, u32 tbw, u32 log2Size, u64 function) {
  return u64{tbp} | u64{tbw} << 14 | u64{kPsmCt32} << 20 | u64{log2Size} << 26 | u64{log2Size} << 30 | function;
}

u32 texel(int u, int v) { return 0x80000000u | static_cast<u32>(v) << 12 | static_cast<u32>(u); }

struct TexturedPixels {
  PixelGs pixels;
  ClutTable clut{};
  DrawRegisters registers;

  explicit TexturedPixels(u64 prim, u64 function = kTcc | kDecal) {
    registers.prim = prim;
    registers.frame.fbw = 4;
    registers.tex0 = tex0(kTexturePage * kPageBlocks, 4, 8, function);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u)
        pixels.gs->memory.write(kPsmCt32, kTexturePage * kPageBlocks, 4, u, v, texel(u, v));
  }

  GsPrimitive primitive() {
    GsPrimitive p = registers.primitive();
    p.clut = clut.data();
    return p;
  }
};

TEST(TexturePipeline, UvPixelsFloorTheirFixedPointCoordinates) {
  TexturedPixels t(kPrimTme | kPrimFst);
  const GsPrimitive p = t.primitive();
  const struct {
    int U, V;
    int u, v;
  } cases[] = {
      {0x18, 0x28, 1, 2},    // 1.5 and 2.5 texels
      {-1, -8, 255, 255},    // just below 0: column and row -1, wrapped
      {-16, -17, 255, 254},  // -1 and -1.0625 texels
      {0x3FFF, 16 * 300, 255, 44},
  };
  for (const auto& c : cases) {
    PixelValues values;
    values.U = c.U;
    values.V = c.V;
    t.pixels.draw(p, 3, 7, values);
    EXPECT_EQ(t.pixels.frameWord(p, 3, 7), texel(c.u, c.v)) << c.U << ", " << c.V;
  }
}

// Spans carry U, V as floats: truncated toward zero, then shifted, so -0.5
// reads texel 0 where the per-pixel function's integer -1 reads 255.
TEST(TexturePipeline, SpanPixelsTruncateTheirFloatUv) {
  TexturedPixels t(kPrimTme | kPrimFst);
  const GsPrimitive p = t.primitive();
  ASSERT_EQ(p.spanFunction, spanFunctions[0x03]);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float U, V;
    int u, v;
  } cases[] = {
      {-0.5f, -0.5f, 0, 0},
      {-15.9f, 15.9f, 255, 0},  // -15, shifted: -1
      {24.0f, 40.0f, 1, 2},
      {-1.0f, -16.0f, 255, 255},
      {-17.0f, 4096.0f, 254, 0},
      {nan, 1.0e10f, 0, 0},  // -2147483648 >> 4 wraps to 0
  };
  for (const auto& c : cases) {
    SpanStart start{};
    start.U = c.U;
    start.V = c.V;
    const GsVertex flat;
    p.spanFunction(t.pixels.gs.get(), &p, 7, 3, 3, &start, &flat);
    EXPECT_EQ(t.pixels.frameWord(p, 3, 7), texel(c.u, c.v)) << c.U << ", " << c.V;
  }
}

TEST(TexturePipeline, StqPixelsScaleByTheReciprocalOfQ) {
  TexturedPixels t(kPrimTme);
  const GsPrimitive p = t.primitive();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float S, T, Q;
    int u, v;
  } cases[] = {
      {0.5f, 0.25f, 1.0f, 128, 64},
      {-0.001f, 0.25f, 1.0f, 255, 64},  // the floor, wrapped
      {41.0f, 41.0f, 41.0f, 255, 255},  // 1/41 first, then the products
      {0.5f, 0.25f, 0.0f, 128, 64},     // Q 0 counts as 1
      {0.5f, 0.25f, -0.0f, 128, 64},
      {0.5f, 0.25f, nan, 0, 0},         // -2147483648 wraps to 0
      {inf, -inf, 1.0f, 0, 255},        // -2147483648 and 2147483647
      {1.0e10f, -1.0e10f, 1.0f, 0, 255},
  };
  for (const auto& c : cases) {
    PixelValues values;
    values.S = c.S;
    values.T = c.T;
    values.Q = c.Q;
    t.pixels.draw(p, 3, 7, values);
    EXPECT_EQ(t.pixels.frameWord(p, 3, 7), texel(c.u, c.v)) << c.S << ", " << c.T << ", " << c.Q;
  }
}

// MODULATE with the pixel's colour, then the later stages on the source
// colour: here the alpha test compares the texture function's alpha.
TEST(TexturePipeline, TheTextureFunctionGivesTheSourceColour) {
  TexturedPixels t(kPrimTme | kPrimFst, kTcc);  // MODULATE
  const u32 texelColour = 0x40'64'C8'FF;         // A 64, B 100, G 200, R 255
  t.pixels.gs->memory.write(kPsmCt32, kTexturePage * kPageBlocks, 4, 0, 0, texelColour);
  GsPrimitive p = t.primitive();
  PixelValues values;
  values.R = 128, values.G = 255, values.B = 0, values.A = 100;
  t.pixels.draw(p, 3, 7, values);
  EXPECT_EQ(t.pixels.frameWord(p, 3, 7), rgba(255, 255, 0, 50));
  // ATST GEQUAL 65 with KEEP: the shaded alpha 100 would pass, the source
  // alpha 64 x 100 >> 7 = 50 fails.
  t.registers.test = TestFields{.ate = 1, .atst = 5, .aref = 65};
  p = t.primitive();
  t.pixels.setFrameWord(p, 4, 7, 0x12345678);
  t.pixels.draw(p, 4, 7, values);
  EXPECT_EQ(t.pixels.frameWord(p, 4, 7), 0x12345678u);
}

// A one-row sprite over columns kFirst..kLast of a frame that is also its
// texture, pixel x reading texel x - 1 of its own row, at depth z: drawn in
// pixel order, each pixel reads what the pixel to its left has just stored,
// so the run ends with the old pixel left of the first.
void drawSpriteSamplingThePixelToItsLeft(u64 z) {
  constexpr int kFirst = 9, kLast = 40, kRow = 5;
  constexpr u32 kWidth = 1;  // 64 pixels
  PixelGs t;
  Gs& gs = *t.gs;
  auto old = [](int x, int y) { return 0x80000000u | ((static_cast<u32>(x) * 0x010307u) ^ static_cast<u32>(y)); };
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) gs.memory.write(kPsmCt32, 0, kWidth, x, y, old(x, y));
  gs.writeRegister(kFrame1, u64{kWidth} << 16 | u64{kPsmCt32} << 24);
  gs.writeRegister(kScissor1, u64{63} << 16 | u64{63} << 48);
  gs.writeRegister(kTex0_1, tex0(0, kWidth, 6, kTcc | kDecal));
  constexpr u64 kSprite = 6;
  auto uv = [](int column, int row) { return u64(column * 16 + 8) | u64(row * 16 + 8) << 16; };
  auto xyz = [&](int x, int y) { return z << 32 | u64(x * 16) | u64(y * 16) << 16; };
  gs.writeRegister(kPrim, kSprite | kPrimTme | kPrimFst);
  gs.writeRegister(kUv, uv(kFirst - 1, kRow));
  gs.writeRegister(kXyz2, xyz(kFirst, kRow));
  gs.writeRegister(kUv, uv(kLast, kRow));
  gs.writeRegister(kXyz2, xyz(kLast + 1, kRow + 1));
  gs.flushDraws();
  gs.waitIdle();
  for (int x = 0; x < 64; ++x) {
    const u32 expected = x >= kFirst && x <= kLast ? old(kFirst - 1, kRow) : old(x, kRow);
    EXPECT_EQ(gs.memory.read(kPsmCt32, 0, kWidth, x, kRow), expected) << x;
  }
  EXPECT_EQ(gs.memory.read(kPsmCt32, 0, kWidth, kFirst, kRow + 1), old(kFirst, kRow + 1));
}

// Drawn once per pixel (the largest depths) and once as spans (whose scalar
// path fetches each texel just before the pixel's own stores).
TEST(TexturePipeline, ASpriteSamplingThePixelToItsLeftSpreadsTheOldPixelAcross) {
  for (const u64 z : {u64{0xFFFFFFFF}, u64{0xFFFFFF00}, u64{0}}) {
    SCOPED_TRACE(z);
    drawSpriteSamplingThePixelToItsLeft(z);
  }
}

}  // namespace
