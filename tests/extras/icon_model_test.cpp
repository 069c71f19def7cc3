// Reading the memory-card icon model: the header checks, the vertices, the
// animation skipped over and the RLE texture.
#include "extras/icon_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/icon_model.h"

using testing_support::IconModelBytes;
using testing_support::kPureRed;
using testing_support::squareIconModel;

namespace {

// Parses from a heap block of exactly the file's size, so that a read past
// its end is an AddressSanitizer report.
bool parseExact(const std::vector<u8>& file, std::vector<IconVertex>& vertices, std::vector<u16>& texels) {
  // A fresh array of exactly file.size() bytes, because a vector's storage may hold spare capacity
  // past its end, where a stray read would go unnoticed.
  const std::unique_ptr<u8[]> exact(new u8[file.size()]);
  // The copy is skipped for an empty file. The span then has length 0 and the parser must reject
  // it on size alone.
  if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
  return parseIconModel(std::span<const u8>(exact.get(), file.size()), vertices, texels);
}

// Parses for the verdict alone and discards the vertices and texels.
bool parses(const std::vector<u8>& file) {
  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
  return parseExact(file, vertices, texels);
}

// Packs each 16-bit code little-endian, low byte first, so 0xFFFD becomes the bytes FD FF.
std::vector<u8> words(std::initializer_list<u16> codes) {
  std::vector<u8> bytes;
  for (u16 c : codes) bytes.insert(bytes.end(), {u8(c), u8(c >> 8)});
  return bytes;
}

}  // namespace

TEST(IconModel, ReadsTheVerticesAndTheTextureOfTheSquare) {
  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
  ASSERT_TRUE(parseExact(squareIconModel().bytes(), vertices, texels));
  ASSERT_EQ(vertices.size(), 9u);
  const IconVertex& v = vertices[1];  // (1300, -1300, 0), normal (0, 0, -4096), texture (4096, 0)
  // Co-ordinates are fixed point with 4096 as 1, so 1300 reads as 1300/4096, about 0.317.
  EXPECT_FLOAT_EQ(v.x, 1300 / 4096.0f);
  EXPECT_FLOAT_EQ(v.y, -1300 / 4096.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.nx, 0.0f);
  EXPECT_EQ(v.nz, -1.0f);
  EXPECT_EQ(v.u, 1.0f);
  EXPECT_EQ(v.v, 0.0f);
  EXPECT_FLOAT_EQ(vertices[7].x, 2500 / 4096.0f);
  // Every one of the kIconTexels texels of the square's texture is pure red.
  EXPECT_EQ(texels, std::vector<u16>(kIconTexels, kPureRed));
}

TEST(IconModel, EveryFieldOfAVertexInItsPlace) {
  IconModelBytes model;
  // The eight raw fields are x, y, z, nx, ny, nz, u, v in order, each divided by 4096 on reading:
  // -4096 gives -1, 8192 gives 2 and -1 gives -1/4096. The other two vertices are all zeros.
  model.vertices = {{-4096, 2048, 1, -2048, 4096, 3, 8192, -1}, {}, {}};
  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
  ASSERT_TRUE(parseExact(model.bytes(), vertices, texels));
  const IconVertex& v = vertices[0];
  EXPECT_EQ(v.x, -1.0f);
  EXPECT_EQ(v.y, 0.5f);
  EXPECT_EQ(v.z, 1 / 4096.0f);
  EXPECT_EQ(v.nx, -0.5f);
  EXPECT_EQ(v.ny, 1.0f);
  EXPECT_EQ(v.nz, 3 / 4096.0f);
  EXPECT_EQ(v.u, 2.0f);
  EXPECT_EQ(v.v, -1 / 4096.0f);
}

TEST(IconModel, NoVerticesPass) {
  IconModelBytes model;
  // The vector starts with three entries to show that the parser clears it rather than appending.
  std::vector<IconVertex> vertices(3);
  std::vector<u16> texels;
  EXPECT_TRUE(parseExact(model.bytes(), vertices, texels));
  EXPECT_TRUE(vertices.empty());
  // The texture is still read in full when there are no vertices.
  EXPECT_EQ(texels.size(), kIconTexels);
}

TEST(IconModel, BadHeadersAndLengthsPastTheEndFail) {
  struct Case {
    const char* what;
    IconModelBytes model;
    size_t cut = SIZE_MAX;  // file cut to this size
  };
  // Builds the square model with one field changed, so each case differs from a good file in one
  // place only.
  auto with = [](auto change) {
    IconModelBytes m = squareIconModel();
    change(m);
    return m;
  };
  const Case cases[] = {
      {"another magic", with([](IconModelBytes& m) { m.magic = 0x00010001; })},
      {"two shapes", with([](IconModelBytes& m) { m.shapes = 2; })},
      {"texture type without bit 3", with([](IconModelBytes& m) { m.textureType = 0x07; })},
      {"4 vertices", with([](IconModelBytes& m) { m.vertexCount = 4; })},
      // 24 * n is 32 more than 2^32: a 32-bit sum would find the file long enough.
      {"178,956,972 vertices", with([](IconModelBytes& m) { m.vertexCount = 178'956'972; })},
      {"19 bytes", squareIconModel(), 19},
      {"no vertices, 20 bytes", IconModelBytes{}, 20},
      {"more frames than the file holds", with([](IconModelBytes& m) { m.frameCount = 1000; })},
      {"a frame's keys past the end", with([](IconModelBytes& m) { m.frameKeys = {0xFFFF'FFFFu}; })},
      {"no texture length word", squareIconModel(), 20 + 9 * 24 + 20 + 8 + 8 + 8 + 16 + 3},
      {"texture length past the end", with([](IconModelBytes& m) { m.textureLength = 6; })},
  };
  for (const Case& c : cases) {
    std::vector<u8> file = c.model.bytes();
    // A cut only shortens the file. SIZE_MAX, or any size not below the file's, leaves the bytes
    // as written.
    if (c.cut < file.size()) file.resize(c.cut);
    EXPECT_FALSE(parses(file)) << c.what;
  }
  // The file padded beyond the texture still parses: the length word decides.
  IconModelBytes padded = squareIconModel();
  padded.padTo = 77'058;
  EXPECT_TRUE(parses(padded.bytes()));
}

TEST(IconModel, TextureIsCutTo16384TexelsAndFailsBelow) {
  IconModelBytes model = squareIconModel();
  // 16,000 repeats and a literal run of 4,000 words: 20,000 texels.
  model.rle = {16'000, 0x1111, u16(0x10000 - 4'000)};
  // The literal words count from 0 to 3,999 and fill texels 16,000 onward. The 16,384 cut falls
  // inside them at literal 384, so texel 16,383 holds 383.
  for (int i = 0; i < 4'000; ++i) model.rle.push_back(u16(i));
  std::vector<IconVertex> vertices;
  std::vector<u16> texels;
  ASSERT_TRUE(parseExact(model.bytes(), vertices, texels));
  ASSERT_EQ(texels.size(), kIconTexels);
  EXPECT_EQ(texels[15'999], 0x1111);
  EXPECT_EQ(texels[16'000], 0);
  EXPECT_EQ(texels[16'383], 383);

  // One texel short: 16,383 texels of red cannot fill the texture, so the parse fails.
  model.rle = {16'383, kPureRed};
  EXPECT_FALSE(parses(model.bytes()));
}

TEST(IconModel, RleRunsAtTheStreamsEnd) {
  struct Case {
    const char* what;
    std::vector<u8> stream;
    std::vector<u16> texels;
  };
  // Two whole codes, a repeat count of 1 and its value 7, then a lone byte that cannot form a
  // code.
  std::vector<u8> oddByte = words({1, 7});
  oddByte.push_back(0x05);
  // A positive code repeats the next word that many times, so {2, 9} gives 9, 9, and 0xFFFD takes
  // the three words after it as they are. A repeat whose value word is missing adds nothing. A
  // repeat of 0 uses up its word and adds nothing.
  const Case cases[] = {
      {"repeat and literals", words({2, 9, 0xFFFD, 1, 2, 3}), {9, 9, 1, 2, 3}},
      {"repeat without its word", words({2, 5, 3}), {5, 5}},
      {"literal run cut by the end", words({0xFFFC, 1, 2}), {1, 2}},
      {"a repeat of 0", words({0, 9, 1, 8}), {8}},
      {"half a code", oddByte, {7}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeIconTexture(c.stream), c.texels) << c.what;
}

TEST(IconModel, DecodingStopsOnceTheTextureIsWhole) {
  // The last run may pass the mark; nothing after it is decoded.
  const std::vector<u16> texels = decodeIconTexture(words({16'380, 1, 0xFFF8, 2, 2, 2, 2, 2, 2, 2, 2, 5, 3}));
  // 16,380 ones fall 4 short of 16,384. The literal run of eight twos is taken whole, giving
  // 16,388, and the repeat of 5 threes after it is never read, so the last texel is 2.
  ASSERT_EQ(texels.size(), 16'388u);
  EXPECT_EQ(texels.back(), 2);
}
