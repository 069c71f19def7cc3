// The pixel scene end to end: the R5900 program gs-pixel-scene sends it by GIF
// DMA, the GS kicks it, the workers draw it with the pixel pipeline and the
// read-out shows it, in a PSMCT32 frame and then in a PSMCT16S frame. The
// golden model draws the same scene table (pixel_scene.h) from the stage
// rules alone, into plain arrays: coverage by the edge functions and the
// corner rule, then per pixel depth test, texture, fog, alpha test, blend,
// COLCLAMP, FBA, frame mask, stores. The scene is exact by construction,
// which the model checks of every plane it samples. The pictures are written
// as the frame dumps' BMP and a plain-text PPM, which CTest compares again
// with ImageMagick (VELMIRE_PIXEL_SCENE_DIR names the folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "coverage_rules.h"
#include "gs/frame_bmp.h"
#include "gs/graphics.h"
#include "picture_files.h"
#include "support/pixel_scene_machine.h"
#include "support/temp_dir.h"

// Last: the scene's C header defines short macro names.
#include "fixtures/gs/pixel_scene.h"

namespace {

using namespace testing_support;

constexpr int kWidth = SCENE_WIDTH, kHeight = SCENE_HEIGHT;

constexpr u32 field(u64 value, int first, int bits) { return static_cast<u32>(value >> first) & ((1u << bits) - 1); }

float floatOf(u32 bits) { return std::bit_cast<float>(bits); }

// A value is exact when it is a whole multiple of 2^-16 below 2^24: sums of
// such values stay exact in single precision as long as they stay in range.
bool exactFraction(double value) {
  const double scaled = std::ldexp(value, 16);
  return std::fabs(value) < 0x1p24 && scaled == std::floor(scaled);
}

// One attribute's plane over a triangle, in double from the vertices.
struct Plane {
  double a0, ddx, ddy, x0, y0;

  Plane(const SceneVertex* v, double a, double b, double c) : a0(a), x0(v[0].x), y0(v[0].y) {
    const double dx1 = v[1].x - v[0].x, dy1 = v[1].y - v[0].y, dx2 = v[2].x - v[0].x, dy2 = v[2].y - v[0].y;
    const double j = dx1 * dy2 - dx2 * dy1;
    ddx = ((b - a) * dy2 - (c - a) * dy1) / j;
    ddy = ((c - a) * dx1 - (b - a) * dx2) / j;
    EXPECT_TRUE(exactFraction(ddx) && exactFraction(ddy)) << "a gradient is no exact binary fraction: " << ddx << " "
                                                          << ddy;
  }
  double at(int x, int y) const {
    const double value = a0 + (x - x0) * ddx + (y - y0) * ddy;
    EXPECT_TRUE(exactFraction(value)) << value;
    return value;
  }
};

u32 channel(u32 rgba, int i) { return (rgba >> (8 * i)) & 0xFF; }

u32 from16(u32 h) {
  return ((h & 0x1F) << 3) | ((h >> 5) & 0x1F) << 11 | ((h >> 10) & 0x1F) << 19 | ((h >> 15) & 1) << 31;
}
u32 to16(u32 c) {
  return ((c >> 3) & 0x1F) | ((c >> 11) & 0x1F) << 5 | ((c >> 19) & 0x1F) << 10 | (c >> 31) << 15;
}

int wrap(u32 mode, int c, int size) {
  switch (mode) {
    case 0: return c & (size - 1);
    case 1: return std::clamp(c, 0, size - 1);
    default: ADD_FAILURE() << "the scene uses REPEAT and CLAMP only"; return 0;
  }
}

// What the attributes of a pixel are before the stages.
struct Shaded {
  int colour[4];
  u32 z;
  double S, T, Q, U, V;
  int fog;
};

class GoldenScene {
public:
  explicit GoldenScene(bool sixteen) : sixteen_(sixteen) {
    std::array<u32, 256> clutPicture{};  // as uploaded, 16 x 16
    for (u32 i = 0; i < 256; ++i) clutPicture[sceneClutPixel(i)] = sceneClutColour(i);
    // CSM1: entry i is the pixel whose index has bits 3 and 4 of i swapped.
    for (u32 i = 0; i < 256; ++i) clut_[i] = clutPicture[(i & ~0x18u) | (i & 8) << 1 | (i & 16) >> 1];
  }

  void draw(const SceneDraw& d) {
    const SceneVertex* v = d.v;
    const u32* scissor = kSceneScissor[(d.prim & PRIM_CTXT) != 0];
    const bool sprite = (d.prim & 7) == PRIM_SPRITE;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (x < static_cast<int>(scissor[0]) || x > static_cast<int>(scissor[1]) ||
            y < static_cast<int>(scissor[2]) || y > static_cast<int>(scissor[3]))
          continue;
        Shaded p{};
        if (sprite) {
          if (!(x >= std::min(v[0].x, v[1].x) && x < std::max(v[0].x, v[1].x) && y >= std::min(v[0].y, v[1].y) &&
                y < std::max(v[0].y, v[1].y)))
            continue;
          shadeSprite(d, x, y, p);
        } else {
          const EdgePoint corners[3] = {{v[0].x * 16, v[0].y * 16}, {v[1].x * 16, v[1].y * 16},
                                        {v[2].x * 16, v[2].y * 16}};
          if (!insideTriangle(corners, 16 * s64{x}, 16 * s64{y})) continue;
          shadeTriangle(d, x, y, p);
        }
        pixel(d, y * kWidth + x, p);
      }
    }
  }

  // The picture as the read-out shows it.
  std::vector<u32> picture() const {
    std::vector<u32> out(frame_.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const u32 word = sixteen_ ? from16(frame_[i]) : frame_[i];
      out[i] = (word & 0x00FF'FFFF) | 0xFF00'0000;
    }
    return out;
  }

private:
  static void bytes(u32 rgba, Shaded& p) {
    for (int i = 0; i < 4; ++i) p.colour[i] = static_cast<int>(channel(rgba, i));
  }

  // Colour, depth, Q and fog of the second vertex; S and U along the row, T
  // and V down the sprite, sampled at the pixel's corner.
  static void shadeSprite(const SceneDraw& d, int x, int y, Shaded& p) {
    const SceneVertex& a = d.v[0].x <= d.v[1].x ? d.v[0] : d.v[1];
    const SceneVertex& b = d.v[0].x <= d.v[1].x ? d.v[1] : d.v[0];
    const SceneVertex& top = d.v[0].y <= d.v[1].y ? d.v[0] : d.v[1];
    const SceneVertex& bottom = d.v[0].y <= d.v[1].y ? d.v[1] : d.v[0];
    bytes(d.v[1].rgba, p);
    p.z = d.v[1].z;
    p.fog = static_cast<int>(d.v[1].fog);
    p.Q = floatOf(d.v[1].q);
    const double fx = static_cast<double>(x - a.x) / (b.x - a.x);
    const double fy = static_cast<double>(y - top.y) / (bottom.y - top.y);
    p.U = a.u + fx * (static_cast<double>(b.u) - a.u);
    p.V = top.v + fy * (static_cast<double>(bottom.v) - top.v);
    p.S = floatOf(a.s) + fx * (floatOf(b.s) - floatOf(a.s));
    p.T = floatOf(top.t) + fy * (floatOf(bottom.t) - floatOf(top.t));
    EXPECT_TRUE(exactFraction(p.U) && exactFraction(p.V) && exactFraction(p.S) && exactFraction(p.T));
  }

  static void shadeTriangle(const SceneDraw& d, int x, int y, Shaded& p) {
    const SceneVertex* v = d.v;
    auto plane = [&](auto of) { return Plane(v, of(v[0]), of(v[1]), of(v[2])).at(x, y); };
    if (d.prim & PRIM_IIP) {
      for (int i = 0; i < 4; ++i) {
        const double c = plane([i](const SceneVertex& w) { return static_cast<double>(channel(w.rgba, i)); });
        p.colour[i] = std::clamp(static_cast<int>(std::trunc(c + 0.5)), 0, 255);
      }
    } else {
      bytes(v[2].rgba, p);
    }
    const double z = plane([](const SceneVertex& w) { return static_cast<double>(w.z); });
    EXPECT_EQ(z, std::floor(z)) << "depths are whole";
    p.z = static_cast<u32>(std::clamp(z, 0.0, 4294967040.0));
    p.S = plane([](const SceneVertex& w) { return static_cast<double>(floatOf(w.s)); });
    p.T = plane([](const SceneVertex& w) { return static_cast<double>(floatOf(w.t)); });
    p.Q = plane([](const SceneVertex& w) { return static_cast<double>(floatOf(w.q)); });
    p.U = plane([](const SceneVertex& w) { return static_cast<double>(w.u); });
    p.V = plane([](const SceneVertex& w) { return static_cast<double>(w.v); });
    p.fog = static_cast<int>(plane([](const SceneVertex& w) { return static_cast<double>(w.fog); }));
  }

  u32 texelAt(u64 tex0, int u, int v) const {
    if (field(tex0, 20, 6) == SCENE_PSMT8) return clut_[sceneTexel8(static_cast<u32>(u), static_cast<u32>(v))];
    return sceneTexel32(static_cast<u32>(u), static_cast<u32>(v));
  }

  void pixel(const SceneDraw& d, int index, Shaded p) {
    const bool zte = field(d.test, 16, 1) != 0;
    if (zte) {
      const u32 stored = depth_[index];
      switch (field(d.test, 17, 2)) {
        case 0: return;
        case 2: if (p.z < stored) return; break;
        case 3: if (p.z <= stored) return; break;
        default: break;
      }
    }
    int* c = p.colour;
    if (d.prim & PRIM_TME) {
      const int size = 1 << field(d.tex0, 26, 4);
      int u = 0, v = 0;
      if (d.prim & PRIM_FST) {
        u = static_cast<int>(std::floor(p.U / 16));
        v = static_cast<int>(std::floor(p.V / 16));
      } else {
        const double q = p.Q == 0 ? 1.0 : 1.0 / p.Q;
        u = static_cast<int>(std::floor(p.S * q * size));
        v = static_cast<int>(std::floor(p.T * q * size));
      }
      const u32 t = texelAt(d.tex0, wrap(field(d.clamp, 0, 2), u, size), wrap(field(d.clamp, 2, 2), v, size));
      const bool tcc = field(d.tex0, 34, 1) != 0;
      switch (field(d.tex0, 35, 2)) {
        case TFX_MODULATE:
          for (int i = 0; i < 3; ++i) c[i] = std::min((static_cast<int>(channel(t, i)) * c[i]) >> 7, 255);
          if (tcc) c[3] = std::min((static_cast<int>(channel(t, 3)) * c[3]) >> 7, 255);
          break;
        case TFX_DECAL:
          for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(channel(t, i));
          if (tcc) c[3] = static_cast<int>(channel(t, 3));
          break;
        default: ADD_FAILURE() << "the scene uses MODULATE and DECAL only";
      }
    }
    if (d.prim & PRIM_FGE) {
      const int f = p.fog;
      for (int i = 0; i < 3; ++i) {
        c[i] = (f * c[i] + (255 - f) * static_cast<int>(channel(SCENE_FOGCOL, i))) >> 8;
      }
    }
    bool writeFb = true, writeAlpha = true, writeZ = zte;
    if (field(d.test, 0, 1) != 0) {
      const int aref = static_cast<int>(field(d.test, 4, 8));
      bool pass = true;
      switch (field(d.test, 1, 3)) {
        case 0: pass = false; break;
        case 1: pass = true; break;
        case 2: pass = c[3] < aref; break;
        case 3: pass = c[3] <= aref; break;
        case 4: pass = c[3] == aref; break;
        case 5: pass = c[3] >= aref; break;
        case 6: pass = c[3] > aref; break;
        default: pass = c[3] != aref; break;
      }
      if (!pass) {
        switch (field(d.test, 12, 2)) {
          case 0: return;
          case 1: writeZ = false; break;
          case 2: writeFb = false; break;
          default: writeAlpha = false, writeZ = false; break;
        }
      }
    }
    const u32 stored = frame_[index];
    const u32 dst = sixteen_ ? from16(stored) : stored;
    // PABE is on for the whole scene: only a source alpha with bit 7 blends.
    if ((d.prim & PRIM_ABE) && (c[3] & 0x80) != 0) {
      const int as = c[3], ad = static_cast<int>(dst >> 24), fix = static_cast<int>(field(d.alpha, 32, 8));
      const int factor = field(d.alpha, 4, 2) == 0 ? as : field(d.alpha, 4, 2) == 1 ? ad : fix;
      for (int i = 0; i < 3; ++i) {
        const int cs = c[i], cd = static_cast<int>(channel(dst, i));
        auto pick = [&](u32 sel) { return sel == 0 ? cs : sel == 1 ? cd : 0; };
        c[i] = (((pick(field(d.alpha, 0, 2)) - pick(field(d.alpha, 2, 2))) * factor) >> 7) + pick(field(d.alpha, 6, 2));
      }
    }
    for (int i = 0; i < 3; ++i) c[i] = std::clamp(c[i], 0, 255);  // COLCLAMP
    if (d.fba) c[3] |= 0x80;
    u32 word = static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]) << 16 |
               static_cast<u32>(c[3] & 0xFF) << 24;
    if (!writeAlpha) word = (word & 0x00FF'FFFF) | (dst & 0xFF00'0000);
    if (writeFb) {
      if (sixteen_) {
        const u32 mask = to16(d.fbmsk);
        frame_[index] = (to16(word) & ~mask) | (stored & mask);
      } else {
        frame_[index] = (word & ~d.fbmsk) | (stored & d.fbmsk);
      }
      ++pixels_;
    }
    if (writeZ) depth_[index] = std::min(p.z, 0xFF'FFFFu);
  }

public:
  u64 pixels() const { return pixels_; }

private:
  bool sixteen_;
  std::vector<u32> frame_ = std::vector<u32>(kWidth * kHeight, 0);  // words, or halfwords
  std::vector<u32> depth_ = std::vector<u32>(kWidth * kHeight, 0);
  std::array<u32, 256> clut_{};
  u64 pixels_ = 0;
};

std::vector<u32> goldenPicture(bool sixteen) {
  GoldenScene golden(sixteen);
  for (const SceneDraw& d : kScene) golden.draw(d);
  return golden.picture();
}

// The program on an EE with the graphics side and `workers` GS workers.
struct SceneMachine : PixelSceneMachine {
  explicit SceneMachine(unsigned workers) : PixelSceneMachine(workers, SCENE_MODE_ADDRESS) {}
};

std::filesystem::path pictureDir(TempDir& temporary) {
  const char* named = std::getenv("VELMIRE_PIXEL_SCENE_DIR");
  const std::filesystem::path dir = named != nullptr ? std::filesystem::path(named) : temporary.path();
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(PixelScene, PicturesEqualTheGoldenModel) {
  SceneMachine machine(3);
  TempDir temporary;
  const std::filesystem::path dir = pictureDir(temporary);
  for (const bool sixteen : {false, true}) {
    const char* name = sixteen ? "psmct16s" : "psmct32";
    machine.run(sixteen);
    std::vector<u32> captured;
    u32 width = 0, height = 0;
    ASSERT_TRUE(machine.graphics.gs.captureFrame(captured, width, height)) << name;
    ASSERT_EQ(width, u32{kWidth}) << name;
    ASSERT_EQ(height, u32{kHeight}) << name;
    // The read-out after the workers finished is the display's picture.
    std::vector<u32> read;
    u32 readWidth = 0, readHeight = 0;
    ASSERT_TRUE(readDisplay(machine.graphics.gs.memory, machine.graphics.gs.privileged, read, readWidth, readHeight));
    EXPECT_EQ(read, captured) << name;

    const std::vector<u32> golden = goldenPicture(sixteen);
    int differing = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (captured[i] != golden[i] && ++differing <= 10) {
        ADD_FAILURE() << name << " pixel " << i % kWidth << "," << i / kWidth << std::hex << ": drawn " << captured[i]
                      << ", golden " << golden[i];
      }
    }
    EXPECT_EQ(differing, 0) << name;
    std::ofstream(dir / (std::string(name) + ".bmp"), std::ios::binary) << frameBmp(captured, kWidth, kHeight);
    writePpm(dir / (std::string(name) + "-golden.ppm"), golden, kWidth, kHeight);
  }
}

// One, two and six workers leave the same GS memory and count the same pixels.
TEST(PixelScene, WorkerCountsLeaveTheSameMemory) {
  std::vector<std::vector<u32>> memories;
  std::vector<u64> pixels;
  for (const unsigned workers : {1u, 2u, 6u}) {
    SceneMachine machine(workers);
    for (const bool sixteen : {false, true}) machine.run(sixteen);
    Gs& gs = machine.graphics.gs;
    gs.waitIdle();
    EXPECT_EQ(gs.workers().workerCount(), workers);
    memories.emplace_back(gs.memory.words(), gs.memory.words() + kGsMemoryWords);
    pixels.push_back(gs.pixelCount);
  }
  GoldenScene golden32(false), golden16(true);
  for (const SceneDraw& d : kScene) golden32.draw(d), golden16.draw(d);
  for (size_t k = 1; k < memories.size(); ++k) {
    EXPECT_EQ(pixels[k], pixels[0]) << k;
    EXPECT_TRUE(memories[k] == memories[0]) << k;
  }
  // The textures and the CLUT take no pixel count, the draws of both runs do.
  EXPECT_EQ(pixels[0], golden32.pixels() + golden16.pixels());
}

// Bad input through the kick: NaN and infinite S, T, Q, a Q of 0, and
// vertices far outside the scissor (at the ends of the 12.4 range). Every
// pixel inside the scissor is drawn, nothing outside it changes, and one and
// six workers leave the same memory: the values the pipeline makes of such
// input are defined.
TEST(PixelPipelineInput, NanTextureCoordinatesAndFarVerticesDrawOnlyInsideTheScissor) {
  using namespace gs_reg;
  constexpr u32 kNan = 0x7FC0'0000, kInfinity = 0x7F80'0000, kOne = 0x3F80'0000;
  constexpr u32 kX0 = 16, kX1 = 79, kY0 = 8, kY1 = 39;  // the scissor
  constexpr u32 kFar = 0xFFFF;                          // 4,095.9375 pixels
  std::vector<std::vector<u32>> memories;
  for (const unsigned workers : {1u, 6u}) {
    auto gs = std::make_unique<Gs>();
    gs->workers().requestedWorkers = workers;
    for (int v = 0; v < 16; ++v)
      for (int u = 0; u < 16; ++u) gs->memory.write(kPsmCt32, SCENE_TEX32_BLOCK, 1, u, v, sceneTexel32(u, v));
    const u64 frame = u64{SCENE_FBW} << 16;
    gs->writeRegister(kFrame1, frame);
    gs->writeRegister(kScissor1, u64{kX0} | u64{kX1} << 16 | u64{kY0} << 32 | u64{kY1} << 48);
    gs->writeRegister(kTest1, 0);
    gs->writeRegister(kTex0_1, TEX0_32(TFX_MODULATE));
    auto st = [](u32 s, u32 t) { return u64{s} | u64{t} << 32; };
    auto rgbaq = [](u32 q) { return u64{RGBA(128, 128, 128, 128)} | u64{q} << 32; };
    auto xyz = [](u32 x, u32 y) { return u64{x} | u64{y} << 16 | u64{1} << 32; };
    // A triangle from the top left corner across the whole 12.4 range.
    gs->writeRegister(kPrim, PRIM_TRIANGLE | PRIM_TME);
    const u32 qs[3] = {kNan, 0, kInfinity};
    const u64 vertices[3] = {xyz(0, 0), xyz(kFar, 0), xyz(0, kFar)};
    for (int i = 0; i < 3; ++i) {
      gs->writeRegister(kSt, st(i == 0 ? kNan : kInfinity, i == 1 ? kNan : kOne));
      gs->writeRegister(kRgbaq, rgbaq(qs[i]));
      gs->writeRegister(kXyz2, vertices[i]);
    }
    // A sprite over all of it, NaN S and T.
    gs->writeRegister(kPrim, PRIM_SPRITE | PRIM_TME);
    gs->writeRegister(kSt, st(kNan, kNan));
    gs->writeRegister(kRgbaq, rgbaq(kNan));
    gs->writeRegister(kXyz2, xyz(0, 0));
    gs->writeRegister(kXyz2, xyz(kFar, kFar));
    gs->waitIdle();

    constexpr u64 kInside = (kX1 - kX0 + 1) * (kY1 - kY0 + 1);
    EXPECT_EQ(gs->pixelCount, 2 * kInside) << workers;
    int outside = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < SCENE_WIDTH; ++x) {
        const bool inside = x >= static_cast<int>(kX0) && x <= static_cast<int>(kX1) && y >= static_cast<int>(kY0) &&
                            y <= static_cast<int>(kY1);
        if (!inside) outside += gs->memory.read(kPsmCt32, 0, SCENE_FBW, x, y) != 0;
      }
    }
    EXPECT_EQ(outside, 0) << workers;
    memories.emplace_back(gs->memory.words(), gs->memory.words() + kGsMemoryWords);
  }
  EXPECT_TRUE(memories[0] == memories[1]);
}

}  // namespace
