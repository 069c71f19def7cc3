// The picture's letterbox, the frame-rate counter's block drawn by the host
// twin of its program, and the minimap's place.
#include <gtest/gtest.h>

#include <bit>
#include <bitset>
#include <string>

#include "common/frame_rate_glyphs.h"
#include "gs/gpu/gs_gpu_overlays.h"
#include "gs/gpu/gs_gpu_twins.h"

namespace {

TEST(GsGpuOverlays, Letterbox) {
  const struct {
    int w, h;
    bool wide;
    Letterbox box;
  } cases[] = {
      {1920, 1080, false, {240, 0, 1440, 1080}},
      {1920, 1080, true, {0, 0, 1920, 1080}},
      {1000, 1000, true, {0, 219, 1000, 562}},
      {1000, 1000, false, {0, 125, 1000, 750}},
      {1280, 720, false, {160, 0, 960, 720}},
      {1, 1, false, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(letterbox(c.w, c.h, c.wide), c.box) << c.w << "x" << c.h << " " << c.wide;
}

struct Drawn {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // the box's pixels, exclusive right/bottom
  int lit = 0;
};

// The twin of the frame-rate program over every pixel centre of the window.
Drawn drawCounter(int width, int height, const std::string& text) {
  const auto k = std::bit_cast<shader::CounterConstants>(counterBlock(width, height, text));
  Drawn d;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const shader::float4 c = shader::counterColour(k, shader::float2(static_cast<float>(x) + 0.5f,
                                                                       static_cast<float>(y) + 0.5f));
      if (c.w == 0.0f) continue;
      d.left = std::min(d.left, x), d.top = std::min(d.top, y);
      d.right = std::max(d.right, x + 1), d.bottom = std::max(d.bottom, y + 1);
      if (c.w == 1.0f) ++d.lit;
    }
  return d;
}

int litCells(const std::string& text, size_t glyphs) {
  int n = 0;
  for (size_t i = 0; i < std::min(text.size(), glyphs); ++i) n += std::popcount(fpsGlyph(text[i]));
  return n;
}

TEST(GsGpuOverlays, CounterBoxAndGlyphs) {
  const struct {
    int width, height;
    std::string text;
    int cell, boxCells, fromRight, glyphs;
  } cases[] = {
      {1280, 720, "59/60", 4, 21, 22, 5},
      {640, 300, "59/60", 2, 21, 22, 5},
      {1280, 720, "1234567890", 4, 33, 42, 8},  // eight glyphs, placed as ten
  };
  for (const auto& c : cases) {
    const Drawn d = drawCounter(c.width, c.height, c.text);
    EXPECT_EQ(d.left, c.width - c.fromRight * c.cell) << c.text;
    EXPECT_EQ(d.right - d.left, c.boxCells * c.cell) << c.text;
    EXPECT_EQ(d.top, c.cell) << c.text;
    EXPECT_EQ(d.bottom - d.top, 7 * c.cell) << c.text;
    EXPECT_EQ(d.lit, litCells(c.text, c.glyphs) * c.cell * c.cell) << c.text;
  }
}

TEST(GsGpuOverlays, CounterGlyphCellsAreLitWhereTheGlyphSays) {
  const auto k = std::bit_cast<shader::CounterConstants>(counterBlock(1280, 720, "7/"));
  // Glyph g's cell (column, row) lies at box cells (4g + 1 + column, row + 1).
  for (u32 g = 0; g < 2; ++g)
    for (u32 row = 0; row < 5; ++row)
      for (u32 column = 0; column < 3; ++column) {
        const float x = k.origin.x + static_cast<float>(4 * g + 1 + column) * k.cell + 1.5f;
        const float y = k.origin.y + static_cast<float>(row + 1) * k.cell + 1.5f;
        const bool lit = (fpsGlyph("7/"[g]) >> (14 - 3 * row - column) & 1) != 0;
        EXPECT_EQ(shader::counterColour(k, shader::float2(x, y)).w == 1.0f, lit) << g << " " << row << " " << column;
      }
}

TEST(GsGpuOverlays, MinimapPlace) {
  // A 1,440 x 1,080 picture at 240 in a 1,920 x 1,080 window: 280 pixels,
  // 21.6 from the right edge, below the counter (8 cells of 6 = 48 > 21.6).
  const GsGpuMinimapPlace place = minimapPlace({240, 0, 1440, 1080}, 1080);
  EXPECT_EQ(place.size, 280);
  EXPECT_FLOAT_EQ(place.x, 240.0f + 1440.0f - 280.0f - 21.6f);
  EXPECT_FLOAT_EQ(place.y, 48.0f);
  EXPECT_EQ(minimapPlace({0, 0, 200, 150}, 150).size, 64);
}

}  // namespace
