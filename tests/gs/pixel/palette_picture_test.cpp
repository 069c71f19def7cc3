// A random 8-bit palette picture drawn by the GS: its indices uploaded as a
// PSMT8 (or PSMT8H) texture, its palette as the CLUT, drawn 1:1 by a DECAL
// sprite into a PSMCT32 frame. The test checks every pixel itself and writes
// the picture as an 8-bit palette BMP and the frame as the frame dumps' BMP;
// CTest then has ImageMagick compare the two, decoding the palette picture on
// its own (VELMIRE_PALETTE_DIR names the folder; without it a temporary one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gs/frame_bmp.h"
#include "gs/gs.h"
#include "support/temp_dir.h"
#include "upload_kit.h"

namespace {

using namespace gs_reg;
using testing_support::upload;

constexpr int kWidth = 128, kHeight = 64;
constexpr u32 kTextureBlock = 256;
constexpr u32 kClutBlock = 512;
constexpr u32 kFrameWidth = kWidth / 64;
constexpr u32 kOpaque = 0x80;  // the GS's alpha of 1.0

struct PalettePicture {
  std::vector<u32> palette;  // R, G, B in bits 0-23
  std::vector<u8> indices;   // rows from the top
};

PalettePicture randomPicture(u32 seed) {
  std::mt19937 rng(seed);
  PalettePicture p;
  for (int i = 0; i < 256; ++i) p.palette.push_back(rng() & 0xFFFFFF);
  for (int i = 0; i < kWidth * kHeight; ++i) p.indices.push_back(static_cast<u8>(rng()));
  return p;
}

void put(std::string& out, u32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An 8-bit BMP with a 256-colour table, rows from the top.
std::string paletteBmp(const PalettePicture& p) {
  constexpr u32 kHeaders = 14 + 40, kTable = 256 * 4, kPixels = kWidth * kHeight;
  std::string out = "BM";
  put(out, kHeaders + kTable + kPixels, 4);
  put(out, 0, 4);
  put(out, kHeaders + kTable, 4);
  put(out, 40, 4);
  put(out, kWidth, 4);
  put(out, static_cast<u32>(-kHeight), 4);
  put(out, 1, 2);
  put(out, 8, 2);
  put(out, 0, 4);  // no compression
  put(out, kPixels, 4);
  put(out, 0, 4);  // resolution
  put(out, 0, 4);
  put(out, 256, 4);
  put(out, 0, 4);
  for (u32 c : p.palette) put(out, (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF), 4);  // B, G, R, 0
  out.append(reinterpret_cast<const char*>(p.indices.data()), p.indices.size());
  return out;
}

// The palette as a 16 x 16 PSMCT32 CLUT in CSM1 order: entry i lies at
// pixel d, where bits 3 and 4 of i trade places.
std::vector<u32> clutPixels(const std::vector<u32>& palette) {
  std::vector<u32> pixels(256);
  for (u32 i = 0; i < 256; ++i) {
    const u32 d = ((i >> 1) & 8) | ((i & 8) << 1) | (i & 0xE7);
    pixels[d] = palette[i] | kOpaque << 24;
  }
  return pixels;
}

std::vector<u32> drawPicture(const PalettePicture& picture, u32 texturePsm) {
  auto gs = std::make_unique<Gs>();
  upload(*gs, texturePsm, kTextureBlock, kFrameWidth, kWidth, kHeight,
         std::vector<u32>(picture.indices.begin(), picture.indices.end()));
  upload(*gs, kPsmCt32, kClutBlock, 1, 16, 16, clutPixels(picture.palette));
  constexpr u64 kTcc = u64{1} << 34, kDecal = u64{1} << 35, kCld1 = u64{1} << 61;
  gs->writeRegister(kTex0_1, u64{kTextureBlock} | u64{kFrameWidth} << 14 | u64{texturePsm} << 20 | u64{7} << 26 |
                                 u64{6} << 30 | kTcc | kDecal | u64{kClutBlock} << 37 | kCld1);
  gs->writeRegister(kFrame1, u64{kFrameWidth} << 16 | u64{kPsmCt32} << 24);
  gs->writeRegister(kScissor1, u64{kWidth - 1} << 16 | u64{kHeight - 1} << 48);
  // A sprite of the deepest z: each pixel goes through the per-pixel function.
  constexpr u64 kSprite = 6, kTme = 1 << 4, kFst = 1 << 8;
  constexpr u64 kFarthest = u64{0xFFFFFFFF} << 32;
  gs->writeRegister(kPrim, kSprite | kTme | kFst);
  gs->writeRegister(kUv, 0);
  gs->writeRegister(kXyz2, kFarthest);
  gs->writeRegister(kUv, u64{kWidth * 16} | u64{kHeight * 16} << 16);
  gs->writeRegister(kXyz2, kFarthest | u64{kWidth * 16} | u64{kHeight * 16} << 16);
  gs->flushDraws();
  gs->waitIdle();
  std::vector<u32> frame;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) frame.push_back(gs->memory.read(kPsmCt32, 0, kFrameWidth, x, y));
  return frame;
}

TEST(PalettePicture, DecalSpriteDrawsTheIndexedPictureInPsmt8AndPsmt8h) {
  const PalettePicture picture = randomPicture(43);
  testing_support::TempDir temporary;
  const char* named = std::getenv("VELMIRE_PALETTE_DIR");
  const std::filesystem::path dir = named != nullptr ? std::filesystem::path(named) : temporary.path();
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "palette.bmp", std::ios::binary) << paletteBmp(picture);
  const struct {
    u32 psm;
    const char* file;
  } textures[] = {{kPsmT8, "psmt8.bmp"}, {kPsmT8h, "psmt8h.bmp"}};
  for (const auto& texture : textures) {
    const std::vector<u32> frame = drawPicture(picture, texture.psm);
    int differing = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const u32 expected = picture.palette[picture.indices[i]] | kOpaque << 24;
      if (frame[i] != expected && ++differing <= 5) {
        ADD_FAILURE() << std::hex << "psm " << texture.psm << " pixel " << std::dec << i % kWidth << ", "
                      << i / kWidth << std::hex << ": drawn " << frame[i] << ", expected " << expected;
      }
    }
    EXPECT_EQ(differing, 0) << std::hex << "psm " << texture.psm;
    std::ofstream(dir / texture.file, std::ios::binary) << frameBmp(frame, kWidth, kHeight);
  }
}

}  // namespace
