// The texture function: TFX with TCC on a texel and a shaded colour.
#include "gs/pixel/texture_function.h"

#include <gtest/gtest.h>

namespace {

// Packs R into the low byte, then G and B, with A in the high byte, so texel(1, 2, 3, 4) is
// 0x04030201.
u32 texel(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }

// In the MODULATE rows each channel is texel times shaded, shifted right by 7 and capped at 255: 3
// × 127 = 381 gives 2, and 200 × 255 >> 7 = 398 gives 255. HIGHLIGHT then adds the shaded alpha:
// 255 × 100 >> 7 = 199, plus 10 gives 209.
TEST(TextureFunction, Table) {
  using namespace texture_function;
  // shaded is the colour going into the function; source is what the function must leave in it.
  const struct {
    const char* what;
    u32 tfx;
    u8 tcc;
    u32 texel;
    SourceColour shaded, source;
  } cases[] = {
      {"MODULATE saturates", kModulate, 0, texel(255, 200, 100, 9), {128, 255, 0, 77}, {255, 255, 0, 77}},
      {"MODULATE truncates", kModulate, 0, texel(3, 255, 127, 9), {127, 1, 129, 0}, {2, 1, 127, 0}},
      {"MODULATE alpha", kModulate, 1, texel(0, 0, 0, 128), {0, 0, 0, 128}, {0, 0, 0, 128}},
      {"MODULATE alpha saturates", kModulate, 1, texel(0, 0, 0, 255), {0, 0, 0, 255}, {0, 0, 0, 255}},
      {"MODULATE alpha truncates", kModulate, 1, texel(0, 0, 0, 3), {0, 0, 0, 127}, {0, 0, 0, 2}},
      {"DECAL", kDecal, 0, texel(1, 2, 3, 4), {50, 60, 70, 80}, {1, 2, 3, 80}},
      {"DECAL with TCC", kDecal, 1, texel(1, 2, 3, 4), {50, 60, 70, 80}, {1, 2, 3, 4}},
      {"HIGHLIGHT", kHighlight, 1, texel(0, 0, 0, 100), {10, 20, 30, 200}, {200, 200, 200, 255}},
      {"HIGHLIGHT2", kHighlight2, 1, texel(0, 0, 0, 100), {10, 20, 30, 200}, {200, 200, 200, 100}},
      {"HIGHLIGHT without TCC", kHighlight, 0, texel(0, 0, 0, 100), {10, 20, 30, 200}, {200, 200, 200, 200}},
      {"HIGHLIGHT adds to the product", kHighlight, 0, texel(128, 255, 64, 0), {100, 100, 200, 10},
       {110, 209, 110, 10}},
      {"HIGHLIGHT2 saturates", kHighlight2, 0, texel(255, 255, 255, 0), {255, 0, 128, 20}, {255, 20, 255, 20}},
      {"TFX 4 and above act as HIGHLIGHT2", 7, 1, texel(0, 0, 0, 100), {10, 20, 30, 200}, {200, 200, 200, 100}},
  };
  for (const auto& c : cases) {
    GsPrimitive prim;
    prim.tfx = c.tfx;
    prim.tcc = c.tcc;
    // applyTextureFunction rewrites the colour in place, so out starts as the shaded colour.
    SourceColour out = c.shaded;
    applyTextureFunction(prim, c.texel, out);
    EXPECT_EQ(out, c.source) << c.what << ": " << out.R << " " << out.G << " " << out.B << " " << out.A;
  }
}

}  // namespace
