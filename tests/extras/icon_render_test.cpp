// Drawing the icon model: framing, coverage, depth, shading and texture, and
// the box filter that shrinks the render.
#include "extras/icon_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "extras/icon_image.h"
#include "support/icon_model.h"

using testing_support::squareIconModel;

namespace {

struct Model {
  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
};

Model parsed(const testing_support::IconModelBytes& bytes) {
  Model m;
  const std::vector<u8> file = bytes.bytes();
  EXPECT_TRUE(parseIconModel(file, m.vertices, m.texels));
  return m;
}

bool transparent(const IconImage& image) {
  for (const IconPixel& p : image.pixels)
    if (p.r != 0 || p.g != 0 || p.b != 0 || p.a != 0) return false;
  return true;
}

// A flat triangle at depth z, facing the viewer, on texel (0, 0).
std::vector<IconVertex> triangle(float x0, float y0, float x1, float y1, float x2, float y2, float z) {
  auto at = [z](float x, float y) { return IconVertex{x, y, z, 0, 0, -1, 0, 0}; };
  return {at(x0, y0), at(x1, y1), at(x2, y2)};
}

const std::vector<u16> kRed(kIconTexels, testing_support::kPureRed);

}  // namespace

TEST(IconRender, TheSquareFillsColumnsAndRows256To767InTheWholeFraming) {
  const Model m = parsed(squareIconModel());
  const IconImage image = renderIcon(m.vertices, m.texels, IconFraming::kWhole);
  ASSERT_EQ(image.size, kIconRenderSize);
  // Facing away from the light: the ambient shade alone, 0.55 of pure red.
  const IconPixel& centre = image.at(512, 512);
  EXPECT_FLOAT_EQ(centre.r, 0.55f);
  EXPECT_EQ(centre.g, 0.0f);
  EXPECT_EQ(centre.b, 0.0f);
  EXPECT_EQ(centre.a, 1.0f);
  for (int edge : {255, 256, 767, 768}) {
    const bool inside = edge == 256 || edge == 767;
    EXPECT_EQ(image.at(edge, 512).a, inside ? 1.0f : 0.0f) << "column " << edge;
    EXPECT_EQ(image.at(512, edge).a, inside ? 1.0f : 0.0f) << "row " << edge;
  }
  // The triangle of no area along the diagonal stays undrawn.
  EXPECT_EQ(image.at(100, 100).a, 0.0f);
  EXPECT_EQ(image.at(900, 900).a, 0.0f);
}

TEST(IconRender, ANormalTowardTheLightIsFullyLit) {
  const Model m = parsed(squareIconModel(testing_support::kOne));
  const IconImage image = renderIcon(m.vertices, m.texels, IconFraming::kWhole);
  EXPECT_EQ(image.at(512, 512).r, 1.0f);  // 0.55 + 0.6 * 0.808, capped at 1
}

TEST(IconRender, CloseFramingShowsTheTopThirdLarger) {
  const Model m = parsed(squareIconModel());
  const IconImage image = renderIcon(m.vertices, m.texels, IconFraming::kClose);
  // Centre y at -850/4096, half-size 1750/4096: the square's top edge maps to
  // row 380.34 and its sides to columns 131.66 and 892.34; its bottom is off
  // the picture.
  EXPECT_EQ(image.at(512, 379).a, 0.0f);
  EXPECT_EQ(image.at(512, 380).a, 1.0f);
  EXPECT_EQ(image.at(131, 600).a, 0.0f);
  EXPECT_EQ(image.at(132, 600).a, 1.0f);
  EXPECT_EQ(image.at(891, 600).a, 1.0f);
  EXPECT_EQ(image.at(892, 600).a, 0.0f);
  EXPECT_EQ(image.at(512, 1023).a, 1.0f);
}

TEST(IconRender, TheNearerTriangleWinsAndTheFirstWinsATieInEitherWinding) {
  // Three pairs of triangles, each pair over the same pixels in a band of its
  // own, the second of each pair wound the other way and textured from the
  // right half of the texture (red 15 of 31 instead of 31).
  struct Case {
    const char* what;
    float firstZ, secondZ;
    float expectedRed;
  };
  const Case cases[] = {
      {"second nearer", 0.5f, 0.25f, 15 / 31.0f},
      {"first nearer", 0.25f, 0.5f, 1.0f},
      {"tie", 0.25f, 0.25f, 1.0f},
  };
  std::vector<IconVertex> v;
  for (int i = 0; i < 3; ++i) {
    const float top = -1 + 0.5f * float(i);  // bands of a quarter of the height
    const std::vector<IconVertex> first = triangle(-1, top, 1, top, -1, top + 0.5f, cases[i].firstZ);
    std::vector<IconVertex> second = triangle(-1, top, -1, top + 0.5f, 1, top, cases[i].secondZ);
    for (IconVertex& vertex : second) vertex.u = 0.99f;
    v.insert(v.end(), first.begin(), first.end());
    v.insert(v.end(), second.begin(), second.end());
  }
  // The fourth band only sets the bounds: the model spans -1 to 1 each way.
  const std::vector<IconVertex> bounds = triangle(1, 1, 1, 1, 1, 1, 0);
  v.insert(v.end(), bounds.begin(), bounds.end());
  std::vector<u16> texels(kIconTexels, 31);
  for (int t = 0; t < kIconTextureSide; ++t)
    for (int s = 64; s < kIconTextureSide; ++s) texels[size_t(t * kIconTextureSide + s)] = 15;
  const IconImage image = renderIcon(v, texels, IconFraming::kWhole);
  for (int i = 0; i < 3; ++i) {
    // Near the band's top left corner, inside both triangles.
    const int y = 30 + 256 * i * 1000 / 1040;
    EXPECT_FLOAT_EQ(image.at(60, y).r, 0.55f * cases[i].expectedRed) << cases[i].what;
    EXPECT_EQ(image.at(60, y).a, 1.0f) << cases[i].what;
  }
}

TEST(IconRender, TextureIsFilteredBilinearlyBetweenTexelCentres) {
  // Texels 0 and 1 of the first row are red 0 and 31; each triangle, in a band
  // of its own, takes one spot of the texture.
  std::vector<u16> texels(kIconTexels, 0);
  texels[1] = 31;
  struct Case {
    float u;
    float red;  // before the 0.55 shade
  };
  const Case cases[] = {{0.5f / 128, 0.0f}, {1.0f / 128, 0.5f}, {1.5f / 128, 1.0f}, {-1.0f, 0.0f}};
  std::vector<IconVertex> v;
  for (int i = 0; i < 4; ++i) {
    const float top = -1 + 0.5f * float(i);
    std::vector<IconVertex> band = triangle(-1, top, 1, top, -1, top + 0.5f, 0);
    for (IconVertex& vertex : band) vertex.u = cases[i].u;
    v.insert(v.end(), band.begin(), band.end());
  }
  const IconImage image = renderIcon(v, texels, IconFraming::kWhole);
  for (int i = 0; i < 4; ++i) {
    const int y = 30 + 256 * i * 1000 / 1040;
    EXPECT_EQ(image.at(60, y).a, 1.0f) << cases[i].u;
    EXPECT_FLOAT_EQ(image.at(60, y).r, 0.55f * cases[i].red) << cases[i].u;
  }
}

TEST(IconRender, ModelsWithoutASizeStayTransparent) {
  // A model flat in y has no close framing; a single point has no framing at
  // all. Neither divides by zero nor converts an infinite co-ordinate.
  struct Case {
    const char* what;
    std::vector<IconVertex> vertices;
    IconFraming framing;
  };
  const Case cases[] = {
      {"flat in y, close", triangle(-1, 0, 1, 0, 0, 0, 0), IconFraming::kClose},
      {"one point", triangle(0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0), IconFraming::kWhole},
      {"one point, close", triangle(0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0), IconFraming::kClose},
  };
  for (const Case& c : cases) EXPECT_TRUE(transparent(renderIcon(c.vertices, kRed, c.framing))) << c.what;
}

TEST(IconRender, VerticesFarOutsideTheFrameAreClampedNotConverted) {
  // A millionth high and 2e20 wide: the close framing's scale comes from the
  // height alone, and the corners map 1e29 pixels out, far past an int, while
  // the triangle's area stays finite. It covers whole rows.
  const std::vector<IconVertex> v = {{-1e20f, 0, 0, 0, 0, -1, 0, 0}, {1e20f, 0, 0, 0, 0, -1, 0, 0},
                                     {0, 1e-6f, 0, 0, 0, -1, 0, 0}};
  const IconImage image = renderIcon(v, kRed, IconFraming::kClose);
  EXPECT_EQ(image.at(0, 600).a, 1.0f);
  EXPECT_EQ(image.at(1023, 600).a, 1.0f);
  EXPECT_EQ(image.at(512, 20).a, 0.0f);
}

TEST(IconDownscale, AveragesWholeBlocksAndLeavesTheRestOut) {
  IconImage source(kIconRenderSize);
  // One block of 21 x 21 at (21, 0) half covered in red, and a bright pixel
  // past the last whole block.
  for (int y = 0; y < 21; ++y)
    for (int x = 21; x < 42; x += 2) source.at(x, y) = {1, 0, 0, 1};
  source.at(1010, 5) = {1, 1, 1, 1};
  const IconImage out = boxDownscale(source, 21);
  ASSERT_EQ(out.size, 48);
  const float covered = 21.0f * 11 / (21 * 21);
  EXPECT_FLOAT_EQ(out.at(1, 0).r, covered);
  EXPECT_FLOAT_EQ(out.at(1, 0).a, covered);
  EXPECT_EQ(out.at(0, 0).a, 0.0f);
  EXPECT_EQ(out.at(2, 0).a, 0.0f);
  for (const IconPixel& p : out.pixels) {
    if (&p == &out.at(1, 0)) continue;
    EXPECT_EQ(p.a, 0.0f);
    EXPECT_EQ(p.b, 0.0f);
  }
}

TEST(IconDownscale, ExactFactorsCoverEverySourcePixel) {
  IconImage source(kIconRenderSize);
  for (IconPixel& p : source.pixels) p = {0.5f, 0.25f, 1, 1};
  for (int factor : {4, 32, 64}) {
    const IconImage out = boxDownscale(source, factor);
    ASSERT_EQ(out.size, kIconRenderSize / factor);
    EXPECT_EQ(out.at(out.size - 1, out.size - 1).a, 1.0f) << factor;
    EXPECT_EQ(out.at(0, 0).g, 0.25f) << factor;
  }
}
