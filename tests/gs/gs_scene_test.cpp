// A scene of every primitive kind drawn with a flat-colour test pipeline (one
// colour per primitive, 32-bit stores), read out as the display shows it, and
// a golden picture computed from the coverage rules alone, pixel by pixel:
// triangles by their edge functions at (16 column, 16 row) with the top-left
// rule, sprites by the corner rule, points and lines by their rounding, in
// drawing order. The test compares them itself and writes them as the frame
// dumps' BMP and a plain-text PPM, which CTest compares again with
// ImageMagick (VELMIRE_SCENE_DIR names the folder; without it a temporary one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "gs/frame_bmp.h"
#include "support/temp_dir.h"
#include "coverage_rules.h"
#include "picture_files.h"
#include "test_pipelines.h"

namespace {

using namespace testing_support;
using namespace gs_privileged;
using Kind = GsPrimitiveKind;

constexpr int kWidth = 256, kHeight = 192;

GsPrimitive shape(Kind kind, u32 colour, std::initializer_list<std::pair<s32, s32>> points) {
  GsPrimitive p = framePrimitive(kind, paintPixel, paintSpan);
  p.fbw = kWidth / 64;
  p.sx1 = kWidth - 1;
  p.sy1 = kHeight - 1;
  int i = 0;
  for (auto [x, y] : points) {
    GsVertex& v = p.v[i++];
    v = at(x, y);
    v.R = static_cast<u8>(colour >> 16);  // colours written 0xRRGGBB
    v.G = static_cast<u8>(colour >> 8);
    v.B = static_cast<u8>(colour);
    v.A = 0x80;
  }
  return p;
}

std::vector<GsPrimitive> scene() {
  std::vector<GsPrimitive> s;
  s.push_back(shape(Kind::kSprite, 0x202040, {{0, 0}, {16 * kWidth, 16 * kHeight}}));
  s.push_back(shape(Kind::kSprite, 0xC03030, {{16 * 10 + 5, 16 * 12 + 9}, {16 * 40 + 3, 16 * 30 + 15}}));
  s.push_back(shape(Kind::kSprite, 0x30C030, {{16 * 70 + 8, 16 * 40 + 8}, {16 * 50, 16 * 20}}));
  // A quad from two triangles sharing an edge, at off-pixel corners.
  const std::pair<s32, s32> a{16 * 90 + 3, 16 * 10 + 7}, b{16 * 150 + 11, 16 * 25 + 2}, c{16 * 140 + 6, 16 * 80 + 13},
      d{16 * 85 + 1, 16 * 70 + 4};
  s.push_back(shape(Kind::kTriangle, 0xE0E020, {a, b, c}));
  s.push_back(shape(Kind::kTriangle, 0x20E0E0, {a, c, d}));
  // A fan of six around (200, 130).
  const s32 cx = 16 * 200 + 4, cy = 16 * 130 + 12;
  for (int i = 0; i < 6; ++i) {
    const double t0 = 6.283185307179586 * i / 6, t1 = 6.283185307179586 * (i + 1) / 6;
    const auto px = [&](double t, double r) { return cx + static_cast<s32>(16 * r * std::cos(t)); };
    const auto py = [&](double t, double r) { return cy + static_cast<s32>(16 * r * std::sin(t)); };
    const u32 colour = 0x400000u * static_cast<u32>(i % 4) + 0x005000u * static_cast<u32>(i % 3) + 0x60;
    s.push_back(shape(Kind::kTriangleFan, colour, {{cx, cy}, {px(t0, 40), py(t0, 40)}, {px(t1, 45), py(t1, 45)}}));
  }
  // Points and lines.
  for (int i = 0; i < 12; ++i) s.push_back(shape(Kind::kPoint, 0xFFFFFF, {{16 * (20 + 7 * i) + 3 * i, 16 * 150 + 5 * i}}));
  s.push_back(shape(Kind::kLine, 0xFF8000, {{16 * 5, 16 * 100}, {16 * 120 + 9, 16 * 185 + 3}}));
  s.push_back(shape(Kind::kLineStrip, 0x8000FF, {{16 * 250, 16 * 2}, {16 * 160 + 8, 16 * 60 + 8}}));
  // A triangle and a sprite under a scissor.
  GsPrimitive clipped = shape(Kind::kTriangle, 0xFF00FF, {{16 * 20, 16 * 40}, {16 * 120, 16 * 60}, {16 * 40, 16 * 140}});
  clipped.sx0 = 30, clipped.sx1 = 90, clipped.sy0 = 50, clipped.sy1 = 110;
  s.push_back(clipped);
  GsPrimitive clippedSprite = shape(Kind::kSprite, 0x00FF80, {{16 * 100, 16 * 100}, {16 * 180, 16 * 180}});
  clippedSprite.sx0 = 150, clippedSprite.sy1 = 120;
  s.push_back(clippedSprite);
  return s;
}

// The golden picture, from the rules alone.
struct Golden {
  std::vector<u32> pixels = std::vector<u32>(kWidth * kHeight, 0xFF00'0000);

  void plot(const GsPrimitive& p, const GsVertex& colourFrom, int x, int y) {
    if (x < p.sx0 || x > p.sx1 || y < p.sy0 || y > p.sy1) return;
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels[y * kWidth + x] = rgba(colourFrom.R, colourFrom.G, colourFrom.B, 0xFF);
  }

  void draw(const GsPrimitive& p) {
    const GsVertex* v = p.v;
    switch (p.kind) {
      case Kind::kPoint: plot(p, v[0], (v[0].x + 8) >> 4, (v[0].y + 8) >> 4); break;
      case Kind::kLine:
      case Kind::kLineStrip: {
        const float x0 = v[0].x / 16.0f, y0 = v[0].y / 16.0f;
        const float dx = v[1].x / 16.0f - x0, dy = v[1].y / 16.0f - y0;
        const int n = std::max(1, static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))));
        for (int i = 0; i <= n; ++i) {
          const float f = static_cast<float>(i) / static_cast<float>(n);
          plot(p, v[1], static_cast<int>(std::lroundf(dx * f + x0)), static_cast<int>(std::lroundf(dy * f + y0)));
        }
        break;
      }
      case Kind::kSprite:
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const s32 X = 16 * x, Y = 16 * y;
            if (X >= std::min(v[0].x, v[1].x) && X < std::max(v[0].x, v[1].x) && Y >= std::min(v[0].y, v[1].y) &&
                Y < std::max(v[0].y, v[1].y))
              plot(p, v[1], x, y);
          }
        break;
      default: {
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            if (insideTriangle(v, 16 * s64{x}, 16 * s64{y})) plot(p, v[2], x, y);
      }
    }
  }
};

TEST(GsScene, ReadOutEqualsTheGoldenPicture) {
  auto gs = std::make_unique<Gs>();
  gs->privileged[kPmode] = 1;
  gs->privileged[kDispfb1] = u64{kWidth / 64} << 9;
  gs->privileged[kDisplay1] = u64{kWidth - 1} << 32 | u64{kHeight - 1} << 44;
  Golden golden;
  for (const GsPrimitive& p : scene()) {
    gs->openBatch.records.push_back(p);
    golden.draw(p);
  }
  // The records carry no hazards of their own: the read-out follows their drawing.
  gs->flushDraws();
  gs->waitIdle();
  gs->queueFrame();
  gs->waitIdle();
  std::lock_guard lock(gs->published.mutex);
  ASSERT_EQ(gs->published.width, u32{kWidth});
  ASSERT_EQ(gs->published.height, u32{kHeight});
  int differing = 0;
  for (int i = 0; i < kWidth * kHeight; ++i)
    if (gs->published.pixels[i] != golden.pixels[i] && ++differing <= 10)
      ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << std::hex << ": drawn " << gs->published.pixels[i]
                    << ", golden " << golden.pixels[i];
  EXPECT_EQ(differing, 0);

  TempDir temporary;
  const char* named = std::getenv("VELMIRE_SCENE_DIR");
  const std::filesystem::path dir = named != nullptr ? std::filesystem::path(named) : temporary.path();
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "scene.bmp", std::ios::binary) << frameBmp(gs->published.pixels, kWidth, kHeight);
  writePpm(dir / "golden.ppm", golden.pixels, kWidth, kHeight);
}

TEST(FrameBmp, HeaderAndPixelOrder) {
  const std::vector<u32> pixels = {0x4433'2211, 0x8877'6655};
  const std::string bmp = frameBmp(pixels, 2, 1);
  ASSERT_EQ(bmp.size(), 54u + 8u);
  auto word = [&](size_t at) {
    return static_cast<u32>(static_cast<u8>(bmp[at]) | static_cast<u8>(bmp[at + 1]) << 8 |
                            static_cast<u8>(bmp[at + 2]) << 16 | static_cast<u32>(static_cast<u8>(bmp[at + 3])) << 24);
  };
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(word(2), 62u);
  EXPECT_EQ(word(10), 54u);
  EXPECT_EQ(word(14), 40u);
  EXPECT_EQ(word(18), 2u);
  EXPECT_EQ(word(22), 0xFFFF'FFFFu);  // -1: rows from the top
  EXPECT_EQ(word(26), 32u << 16 | 1u);
  EXPECT_EQ(word(54), 0x4411'2233u);  // B, G, R, A
  EXPECT_EQ(word(58), 0x8855'6677u);
}

}  // namespace
