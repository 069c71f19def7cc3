// A scene that never reads its frame back (no blending, DATE, RGB_ONLY or
// frame mask), given as register writes: Gouraud triangles under a depth
// test, textured sprites and triangles by UV and by STQ, fog, an alpha test,
// points, a line and a sprite of the farthest depth. Drawn into a PSMCT16 and
// into a PSMCT16S frame and read out as the display shows them, it must equal
// the same scene drawn into a PSMCT32 frame with each channel cut to its top
// five bits. The test compares them itself and writes the three pictures as
// the frame dumps' BMP, which CTest has ImageMagick compare again
// (VELMIRE_FRAME16_DIR names the folder; without it a temporary one).
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "gs/frame_bmp.h"
#include "gs/gs.h"
#include "gs/gs_display.h"
#include "support/temp_dir.h"
#include "upload_kit.h"

namespace {

using namespace gs_reg;
using namespace gs_privileged;

constexpr u32 kWidth = 256, kHeight = 128;
constexpr u32 kFrameWidth = kWidth / 64;
constexpr u32 kTexturePage = 128, kDepthPage = 256;
constexpr u32 kTextureSide = 64;
constexpr u32 kOpaque = 0xFF000000;
constexpr u32 kTop5Bits = 0xF8F8F8;

constexpr u64 kPoint = 0, kLine = 1, kTriangle = 3, kSprite = 6;
constexpr u64 kIip = 1 << 3, kTme = 1 << 4, kFge = 1 << 5, kFst = 1 << 8;

u64 xyz(u32 x, u32 y, u32 z) { return u64{x * 16} | u64{y * 16} << 16 | u64{z} << 32; }
u64 xyzf(u32 x, u32 y, u32 z, u32 fog) { return u64{x * 16} | u64{y * 16} << 16 | u64{z} << 32 | u64{fog} << 56; }
u64 rgbaq(u32 r, u32 g, u32 b, u32 a, float q = 1.0f) {
  return r | g << 8 | b << 16 | u64{a} << 24 | u64{std::bit_cast<u32>(q)} << 32;
}
u64 st(float s, float t) { return std::bit_cast<u32>(s) | u64{std::bit_cast<u32>(t)} << 32; }
u64 uv(u32 u, u32 v) { return u64{u * 16} | u64{v * 16} << 16; }

// Depth test GEQUAL, optionally the alpha test GEQUAL 0x40 whose failures
// still write the frame (FB_ONLY).
u64 test(bool alpha) {
  constexpr u64 kZte = 1 << 16, kGequal = 2 << 17;
  return kZte | kGequal | (alpha ? 1 | 6 << 1 | 0x40 << 4 | 1 << 12 : 0);
}

std::vector<u32> drawScene(u32 framePsm) {
  auto gs = std::make_unique<Gs>();
  std::vector<u32> texels;
  for (u32 v = 0; v < kTextureSide; ++v)
    for (u32 u = 0; u < kTextureSide; ++u) texels.push_back((u * 4) | (v * 4) << 8 | ((u ^ v) * 4) << 16 | (u + v) << 24);
  testing_support::upload(*gs, kPsmCt32, kTexturePage * kPageBlocks, 1, kTextureSide, kTextureSide, texels);
  auto write = [&](u32 reg, u64 value) { gs->writeRegister(reg, value); };
  auto vertex = [&](u64 colour, u64 position) {
    write(kRgbaq, colour);
    write(kXyz2, position);
  };
  auto vertexf = [&](u64 colour, u64 position) {
    write(kRgbaq, colour);
    write(kXyzf2, position);
  };
  write(kFrame1, u64{kFrameWidth} << 16 | u64{framePsm} << 24);
  write(kZbuf1, kDepthPage | u64{kPsmZ24 & 0xF} << 24);
  write(kScissor1, u64{kWidth - 1} << 16 | u64{kHeight - 1} << 48);
  write(kTest1, test(false));
  // Modulate, TCC; 64 x 64; REPEAT.
  write(kTex0_1, u64{kTexturePage * kPageBlocks} | u64{1} << 14 | u64{kPsmCt32} << 20 | u64{6} << 26 | u64{6} << 30 |
                     u64{1} << 34);
  write(kFogcol, 0x30 | 0x90 << 8 | 0xE0 << 16);

  // Background: a constant fill.
  write(kPrim, kSprite);
  vertex(rgbaq(0x21, 0x43, 0x65, 0x80), xyz(0, 0, 100));
  write(kXyz2, xyz(kWidth, kHeight, 100));
  // Two Gouraud triangles crossing in depth.
  write(kPrim, kTriangle | kIip);
  vertex(rgbaq(0xFF, 0x10, 0x07, 0x80), xyz(10, 5, 1000));
  vertex(rgbaq(0x03, 0xFE, 0x40, 0x80), xyz(200, 30, 50000));
  vertex(rgbaq(0x80, 0x20, 0xF9, 0x80), xyz(60, 120, 20000));
  vertex(rgbaq(0x0F, 0xF0, 0xF0, 0x80), xyz(240, 100, 1000));
  vertex(rgbaq(0xF3, 0xC7, 0x11, 0x80), xyz(30, 90, 60000));
  vertex(rgbaq(0x55, 0x05, 0xAA, 0x80), xyz(180, 2, 2000));
  // A textured sprite by UV, and a textured triangle by STQ.
  write(kPrim, kSprite | kTme | kFst);
  write(kRgbaq, rgbaq(0x80, 0x70, 0x90, 0x80));
  write(kUv, uv(0, 0));
  write(kXyz2, xyz(140, 60, 70000));
  write(kUv, uv(96, 48));
  write(kXyz2, xyz(236, 124, 70000));
  write(kPrim, kTriangle | kTme | kIip);
  write(kSt, st(0.0f, 0.0f));
  vertex(rgbaq(0x80, 0x80, 0x80, 0x80, 1.0f), xyz(5, 60, 65000));
  write(kSt, st(2.0f, 0.0f));
  vertex(rgbaq(0xA0, 0x40, 0x80, 0x80, 2.0f), xyz(120, 70, 65000));
  write(kSt, st(0.0f, 1.5f));
  vertex(rgbaq(0x60, 0xC0, 0x80, 0x80, 0.5f), xyz(40, 127, 65000));
  // Fog along a triangle.
  write(kPrim, kTriangle | kIip | kFge);
  vertexf(rgbaq(0xF0, 0x08, 0x30, 0x80), xyzf(150, 0, 80000, 255));
  vertexf(rgbaq(0x10, 0xF0, 0x30, 0x80), xyzf(255, 40, 80000, 0));
  vertexf(rgbaq(0x10, 0x30, 0xF0, 0x80), xyzf(160, 80, 80000, 128));
  // The alpha test: alpha falls across the triangle; failures keep the depth.
  write(kTest1, test(true));
  write(kPrim, kTriangle | kIip);
  vertex(rgbaq(0xE0, 0xE0, 0x20, 0x00), xyz(70, 10, 90000));
  vertex(rgbaq(0x20, 0xE0, 0xE0, 0x80), xyz(130, 20, 90000));
  vertex(rgbaq(0xE0, 0x20, 0xE0, 0xFF), xyz(100, 60, 90000));
  write(kTest1, test(false));
  // Points, a line and a sprite beyond the depth range, drawn pixel by pixel.
  write(kPrim, kPoint);
  for (u32 i = 0; i < 20; ++i) vertex(rgbaq(i * 13, 255 - i * 11, i * 7, 0x80), xyz(8 + i * 12, 110 + i % 3, 100000));
  write(kPrim, kLine | kIip);
  vertex(rgbaq(0xFF, 0xFF, 0x00, 0x80), xyz(2, 2, 100000));
  vertex(rgbaq(0x00, 0x3F, 0xFF, 0x80), xyz(250, 126, 100000));
  write(kPrim, kSprite);
  vertex(rgbaq(0x9C, 0x4D, 0xE2, 0x80), xyz(200, 100, 0xFFFFFFFF));
  write(kXyz2, xyz(230, 120, 0xFFFFFFFF));
  gs->flushDraws();
  gs->waitIdle();

  gs->privileged[kPmode] = 1;
  gs->privileged[kDispfb1] = u64{kFrameWidth} << 9 | u64{framePsm} << 15;
  gs->privileged[kDisplay1] = u64{kWidth - 1} << 32 | u64{kHeight - 1} << 44;
  std::vector<u32> pixels;
  u32 width = 0, height = 0;
  EXPECT_TRUE(readDisplay(gs->memory, gs->privileged, pixels, width, height));
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  return pixels;
}

TEST(Frame16Picture, SixteenBitFramesReadOutAsTheTop5BitsOfThe32BitFrame) {
  std::vector<u32> reference = drawScene(kPsmCt32);
  for (u32& p : reference) p = (p & kTop5Bits) | kOpaque;
  EXPECT_GT(std::set<u32>(reference.begin(), reference.end()).size(), 1000u) << "a scene worth comparing";

  testing_support::TempDir temporary;
  const char* named = std::getenv("VELMIRE_FRAME16_DIR");
  const std::filesystem::path dir = named != nullptr ? std::filesystem::path(named) : temporary.path();
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "psmct32.bmp", std::ios::binary) << frameBmp(reference, kWidth, kHeight);
  const struct {
    u32 psm;
    const char* file;
  } frames[] = {{kPsmCt16, "psmct16.bmp"}, {kPsmCt16s, "psmct16s.bmp"}};
  for (const auto& frame : frames) {
    const std::vector<u32> drawn = drawScene(frame.psm);
    ASSERT_EQ(drawn.size(), reference.size());
    int differing = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      if (drawn[i] != reference[i] && ++differing <= 5) {
        ADD_FAILURE() << frame.file << " pixel " << i % kWidth << ", " << i / kWidth << std::hex << ": drawn "
                      << drawn[i] << ", 32-bit frame " << reference[i];
      }
    }
    EXPECT_EQ(differing, 0) << frame.file;
    std::ofstream(dir / frame.file, std::ios::binary) << frameBmp(drawn, kWidth, kHeight);
  }
}

}  // namespace
