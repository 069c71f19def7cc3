// The icon file: each image's bitmap data and the file's directory, checked
// byte by byte and read back by icoutils and ImageMagick.
#include "extras/icon_file.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "support/icon_tools.h"
#include "support/temp_dir.h"

using testing_support::TempDir;

namespace {

u32 le32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}
u16 le16(const std::vector<u8>& b, size_t at) { return u16(b[at] | b[at + 1] << 8); }

constexpr size_t kBitmapHeader = 40;

// The BGRA bytes of pixel (x, y), y counted from the top of the image.
std::array<u8, 4> pixelBytes(const std::vector<u8>& data, int side, int x, int y) {
  const size_t at = kBitmapHeader + (size_t(side - 1 - y) * size_t(side) + size_t(x)) * 4;
  return {data[at], data[at + 1], data[at + 2], data[at + 3]};
}

bool maskBit(const std::vector<u8>& data, int side, int x, int y) {
  const size_t row = size_t(side + 31) / 32 * 4;
  const size_t at = kBitmapHeader + size_t(side) * size_t(side) * 4 + size_t(side - 1 - y) * row + size_t(x) / 8;
  return data[at] >> (7 - x % 8) & 1;
}

}  // namespace

TEST(IconFile, ImageLengthsAndBitmapHeader) {
  struct Case {
    int side;
    size_t length;
  };
  for (const Case& c : {Case{256, 270'376}, Case{48, 9'640}, Case{32, 4'264}, Case{16, 1'128}}) {
    const std::vector<u8> data = encodeIconImage(IconImage(c.side));
    ASSERT_EQ(data.size(), c.length) << c.side;
    EXPECT_EQ(le32(data, 0), 40u);
    EXPECT_EQ(le32(data, 4), u32(c.side));
    EXPECT_EQ(le32(data, 8), u32(2 * c.side));
    EXPECT_EQ(le16(data, 12), 1);
    EXPECT_EQ(le16(data, 14), 32);
    for (size_t at = 16; at < 40; at += 4) EXPECT_EQ(le32(data, at), 0u) << c.side << " at " << at;
  }
}

TEST(IconFile, PixelsRunBottomUpWithColoursUnpremultiplied) {
  IconImage image(16);
  image.at(3, 0) = {0.5f, 0, 0, 0.5f};      // half-covered pure red, top row
  image.at(9, 15) = {0.55f, 0.2f, 1, 1};    // bottom row
  image.at(0, 7) = {2.0f, -1.0f, 0, 1.5f};  // out of range
  image.at(1, 7) = {0.3f, 0.3f, 0.3f, 0};   // colour without coverage
  const std::vector<u8> data = encodeIconImage(image);
  EXPECT_EQ(pixelBytes(data, 16, 3, 0), (std::array<u8, 4>{0, 0, 255, 128}));
  EXPECT_EQ(pixelBytes(data, 16, 9, 15), (std::array<u8, 4>{255, 51, 140, 255}));
  EXPECT_EQ(pixelBytes(data, 16, 0, 7), (std::array<u8, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixelBytes(data, 16, 1, 7), (std::array<u8, 4>{0, 0, 0, 0}));
  // The file's first pixel row is the image's bottom row.
  EXPECT_EQ(data[kBitmapHeader + 9 * 4 + 2], 140);

  EXPECT_FALSE(maskBit(data, 16, 3, 0));
  EXPECT_FALSE(maskBit(data, 16, 9, 15));
  EXPECT_TRUE(maskBit(data, 16, 1, 7));
  EXPECT_TRUE(maskBit(data, 16, 4, 0));
}

TEST(IconFile, MaskRowsArePaddedWithZeros) {
  // 48 pixels take 6 bytes of a row of 8; an all-transparent image sets every
  // pixel's bit and none of the padding's. Bit 7 of a byte is its first pixel.
  IconImage image(48);
  image.at(9, 0).a = 1;
  const std::vector<u8> data = encodeIconImage(image);
  const size_t mask = kBitmapHeader + 48 * 48 * 4;
  ASSERT_EQ(data.size(), mask + 48 * 8);
  for (size_t row = 0; row < 48; ++row) {
    const bool top = row == 47;
    const auto first = data.begin() + std::ptrdiff_t(mask + row * 8);
    const std::vector<u8> bytes(first, first + 8);
    EXPECT_EQ(bytes, (std::vector<u8>{0xFF, u8(top ? 0xBF : 0xFF), 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})) << row;
  }
}

TEST(IconFile, DirectoryNamesEachImageInOrder) {
  std::vector<IconFileImage> images;
  for (int side : {256, 48, 32, 16}) images.push_back({side, encodeIconImage(IconImage(side))});
  const std::vector<u8> file = iconFileBytes(images);
  ASSERT_EQ(file.size(), 285'478u);
  EXPECT_EQ(le16(file, 0), 0);
  EXPECT_EQ(le16(file, 2), 1);
  EXPECT_EQ(le16(file, 4), 4);
  const u32 offsets[] = {70, 70 + 270'376, 70 + 270'376 + 9'640, 70 + 270'376 + 9'640 + 4'264};
  for (size_t i = 0; i < 4; ++i) {
    const size_t entry = 6 + 16 * i;
    EXPECT_EQ(file[entry], u8(images[i].size)) << i;  // 0 for 256
    EXPECT_EQ(file[entry + 1], u8(images[i].size)) << i;
    EXPECT_EQ(file[entry + 2], 0) << i;
    EXPECT_EQ(file[entry + 3], 0) << i;
    EXPECT_EQ(le16(file, entry + 4), 1) << i;
    EXPECT_EQ(le16(file, entry + 6), 32) << i;
    EXPECT_EQ(le32(file, entry + 8), images[i].data.size()) << i;
    EXPECT_EQ(le32(file, entry + 12), offsets[i]) << i;
    EXPECT_TRUE(std::equal(images[i].data.begin(), images[i].data.end(), file.begin() + offsets[i])) << i;
  }
  EXPECT_EQ(file[6], 0);
}

// icoutils and ImageMagick read back a file of a golden square and a
// half-covered pure red pixel.
TEST(IconFile, OutsideToolsReadItBack) {
  IconImage big(256);
  for (int y = 64; y < 192; ++y)
    for (int x = 64; x < 192; ++x) big.at(x, y) = {0.55f, 0, 0, 1};
  IconImage medium(48);
  medium.at(5, 7) = {0.5f, 0, 0, 0.5f};
  std::vector<IconFileImage> images = {{256, encodeIconImage(big)}, {48, encodeIconImage(medium)}};
  for (int side : {32, 16}) images.push_back({side, encodeIconImage(IconImage(side))});
  const std::vector<u8> bytes = iconFileBytes(images);
  TempDir dir;
  const std::filesystem::path file = dir.write("golden.ico", bytes);

  const testing_support::IconTools tools;
  EXPECT_EQ(tools.listing(file), testing_support::kFourIconEntries);
  const std::vector<std::filesystem::path> pngs = tools.extract(file, dir / "png");
  ASSERT_EQ(pngs.size(), 4u);
  EXPECT_EQ(tools.differingPixels(pngs[0], tools.goldenSquare(dir / "golden.png")), "0");
  // Alpha 128/255, printed with 5 or 6 digits by the versions of ImageMagick.
  EXPECT_TRUE(tools.pixel(pngs[1], 5, 7).starts_with("srgba(255,0,0,0.50196")) << tools.pixel(pngs[1], 5, 7);
  EXPECT_EQ(tools.pixel(pngs[1], 6, 7), "srgba(0,0,0,0)");
}
