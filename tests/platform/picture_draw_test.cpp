// The picture drawn into a pixel buffer as the Linux window's surface holds
// it: ImageMagick's -sample picks the same source pixels at every size, red
// and blue swap for a B, G, R, X buffer, and the rectangles land in order.
#include "platform/picture_draw.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/reference_tools.h"
#include "support/temp_dir.h"

using platform::PictureDraw;
using platform::PictureDrawer;
using platform::PixelBuffer;
using platform::PixelOrder;
using platform::Rect;

namespace {

void writePpm(const std::filesystem::path& path, const std::vector<u32>& pixels, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (const u32 p : pixels) {
    const char rgb[3] = {static_cast<char>(p & 0xFF), static_cast<char>(p >> 8 & 0xFF), static_cast<char>(p >> 16 & 0xFF)};
    out.write(rgb, 3);
  }
}

// The picture ImageMagick samples to width x height, as R | G << 8 | B << 16.
std::vector<u32> imageMagickSample(const std::filesystem::path& source, int width, int height,
                                   const std::filesystem::path& out) {
  testing_support::commandOutput("convert " + source.string() + " -sample " + std::to_string(width) + "x" +
                                 std::to_string(height) + "! -depth 8 rgb:" + out.string());
  std::ifstream in(out, std::ios::binary);
  std::vector<u32> pixels;
  char rgb[3];
  while (in.read(rgb, 3)) pixels.push_back(u32(u8(rgb[0])) | u32(u8(rgb[1])) << 8 | u32(u8(rgb[2])) << 16);
  return pixels;
}

}  // namespace

TEST(PictureDraw, PicksThePixelsImageMagickSamples) {
  testing_support::TempDir dir;
  constexpr int kWidth = 23, kHeight = 17;
  std::vector<u32> picture(kWidth * kHeight);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<u32>(i * 2654435761u) & 0xFFFFFF;
  writePpm(dir / "picture.ppm", picture, kWidth, kHeight);
  PictureDrawer drawer;
  // Enlarged, shrunk, both ways at once, and an integer factor.
  const std::pair<int, int> sizes[] = {{960, 720}, {64, 48}, {11, 40}, {100, 7}, {46, 34}};
  for (const auto& [w, h] : sizes) {
    const std::vector<u32> expected = imageMagickSample(dir / "picture.ppm", w, h, dir / "sampled.rgb");
    ASSERT_EQ(expected.size(), size_t(w) * size_t(h));
    std::vector<u32> out(expected.size(), 0xDEADBEEF);
    drawer.draw({.pixels = picture, .width = kWidth, .height = kHeight, .picture = {0, 0, w, h}},
                {.pixels = out.data(), .pitch = w, .width = w, .height = h, .order = PixelOrder::kRgbx});
    int differing = 0;
    for (size_t i = 0; i < out.size(); ++i) differing += out[i] != expected[i];
    EXPECT_EQ(differing, 0) << w << "x" << h;
  }
}

TEST(PictureDraw, SwapsRedAndBlueClipsAndDrawsInOrder) {
  // 2 x 1 picture doubled into 4 x 2 at x 1 of a 6 x 3 buffer whose last
  // column is cut off by its width (pitch 8).
  const std::vector<u32> picture = {0xFF112233, 0xFF445566};
  const std::vector<Rect> bars = {{0, 0, 1, 3}, {0, 2, 6, 3}};
  const std::vector<Rect> boxes = {{4, 0, 9, 1}};
  const std::vector<Rect> lit = {{5, 0, 6, 1}};
  std::vector<u32> out(8 * 3, 0x77777777);
  PictureDrawer drawer;
  drawer.draw({.pixels = picture, .width = 2, .height = 1, .picture = {1, 0, 5, 2}, .bars = bars, .boxes = boxes,
               .lit = lit, .litColour = 0x40E6FF},
              {.pixels = out.data(), .pitch = 8, .width = 6, .height = 3, .order = PixelOrder::kBgrx});
  const u32 a = 0xFF332211, b = 0xFF665544, k = 0, c = 0xFFE640, o = 0x77777777;
  const std::vector<u32> expected = {
      k, a, a, b, k, c, o, o,  // the box over the picture, the cell over the box
      k, a, a, b, b, o, o, o,  // the row made once and copied
      k, k, k, k, k, k, o, o,  // the bottom bar, cut at the buffer's width
  };
  EXPECT_EQ(out, expected);
}

TEST(PictureDraw, AFrameShorterThanItsSizeIsNotDrawn) {
  const std::vector<u32> picture(5, 0xFF);
  std::vector<u32> out(16, 1);
  PictureDrawer drawer;
  drawer.draw({.pixels = picture, .width = 3, .height = 2, .picture = {0, 0, 4, 4}},
              {.pixels = out.data(), .pitch = 4, .width = 4, .height = 4});
  EXPECT_EQ(out, std::vector<u32>(16, 1));
}
