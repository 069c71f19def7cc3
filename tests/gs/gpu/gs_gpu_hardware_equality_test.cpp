// The hardware path gives what the GS gives: fixture scenes drawn with the
// classification on leave GS memory word for word as the same scenes drawn
// with every primitive on the GS-memory path ("VELMIRE_GSMEM" set), both on
// the test kit's host device, whose hardware draws run the pixel program's
// twin inside the models of Direct3D's rasteriser, depth test and blender.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_memory_kit.h"
#include "gs/gpu/primitive_rects.h"
#include "gs/gs_draw_registers.h"
#include "support/environment.h"
#include "support/gs_memory_draw_twin.h"

namespace {

using namespace testing_support;

constexpr s32 kSub = 16;  // 12.4 units per pixel
constexpr u32 kFrameWidth = 4;           // 256 pixels
constexpr u32 kFrameHeight = 128;        // the scissor's: 16 pages of PSMCT32
constexpr u32 kDepthPage = 128;
constexpr u32 kTextureBlock = 200 * 32;  // page 200
constexpr u32 kOtherFramePage = 64;

void drawSample(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }

// A renderer on the host device with every program's twin, its GS memory
// random words of the seed; `forced` makes it with VELMIRE_GSMEM set.
struct Card {
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;

  Card(bool forced, u32 seed) {
    ClearedEnvironment cleared{"VELMIRE_GSMEM"};
    std::optional<GsMemoryPathForced> gsMemoryPath;
    if (forced) gsMemoryPath.emplace();
    auto owned = std::make_unique<HostGpuDevice>();
    device = owned.get();
    addTransferTwinsAtScale1(*device);
    addSurfaceTwinsAtScale1(*device);
    addHardwareTwinsAtScale1(*device);
    addDecoderTwinAtScale1(*device);
    addGsMemoryDrawTwin(*device, 1, drawSample);
    gpu = std::make_unique<GsGpu>(std::move(owned));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, 1, error)) << error;
    EXPECT_EQ(gpu->impl().gsMemoryForced, forced);
    std::mt19937 rng(seed);
    const std::span<u32> memory = device->as<u32>(gpu->impl().gsMemory.buffer);
    std::generate_n(memory.begin(), kGsMemoryWords, std::ref(rng));
    const std::span<u32> palettes = device->as<u32>(gpu->impl().cluts.buffer);
    std::generate(palettes.begin(), palettes.end(), std::ref(rng));
  }
  void draw(const std::vector<GsPrimitive>& prims) {
    GsRecords records;
    records.streamed = false;
    records.assign(prims.begin(), prims.end());
    gpu->draw(records);
  }
  std::vector<u32> memory() {
    std::vector<u32> words(kGsMemoryWords);
    EXPECT_TRUE(gpu->readGsMemory(words));
    return words;
  }
};

// A scene: batches drawn one after the other.
using Scene = std::vector<std::vector<GsPrimitive>>;

// A renderer that classifies and one that draws everything in GS memory,
// from the same memory; each scene is drawn on both and GS memory compared.
// After a difference both start again, so that one row does not spoil the next.
class CardPair {
public:
  explicit CardPair(u32 seed) : seed_(seed) { reset(); }

  // Whether the scene left both memories equal; the differing words (the
  // first few) reported under its name.
  bool check(const std::string& name, const Scene& scene) {
    for (const std::vector<GsPrimitive>& batch : scene) {
      hardware_->draw(batch);
      reference_->draw(batch);
    }
    const std::vector<u32> drawn = hardware_->memory(), expected = reference_->memory();
    size_t differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != expected[i] && ++differing <= 4)
        ADD_FAILURE() << fmt::format("{}: word {:#x}: hardware {:#010x}, GS memory {:#010x}", name, i, drawn[i],
                                     expected[i]);
    EXPECT_EQ(differing, 0u) << name;
    EXPECT_EQ(reference_->gpu->impl().hardwareDraws, 0u) << name;
    if (differing != 0) {
      hardwareDraws_ += hardware_->gpu->impl().hardwareDraws;
      reset();
    }
    return differing == 0;
  }
  // The hardware draw calls the classifying renderer made.
  u64 hardwareDraws() const { return hardwareDraws_ + hardware_->gpu->impl().hardwareDraws; }

private:
  void reset() {
    hardware_ = std::make_unique<Card>(false, seed_);
    reference_ = std::make_unique<Card>(true, seed_);
  }
  u32 seed_;
  u64 hardwareDraws_ = 0;
  std::unique_ptr<Card> hardware_, reference_;
};

GsVertex vertex(s32 x, s32 y, u32 z, u32 colour) {
  GsVertex v = coloured(x * kSub, y * kSub, z, colour);
  v.Q = 1.0f;
  return v;
}

GsPrimitive make(const DrawRegisters& r, GsPrimitiveKind kind, std::initializer_list<GsVertex> vertices) {
  GsPrimitive p = r.primitive();
  p.kind = kind;
  size_t i = 0;
  for (const GsVertex& v : vertices) p.v[i++] = v;
  return p;
}

// A sprite over pixels (x0, y0) to (x1, y1) (right and bottom outside),
// texels (u0, v0) onwards one per pixel.
GsPrimitive sprite(const DrawRegisters& r, s32 x0, s32 y0, s32 x1, s32 y1, u32 colour, u32 z = 0, s32 u0 = 0,
                   s32 v0 = 0) {
  GsVertex a = vertex(x0, y0, z, colour), b = vertex(x1, y1, z, colour);
  a.U = u0 * kSub;
  a.V = v0 * kSub;
  b.U = (u0 + x1 - x0) * kSub;
  b.V = (v0 + y1 - y0) * kSub;
  return make(r, GsPrimitiveKind::kSprite, {a, b});
}

// A Gouraud triangle 32 pixels on a side whose channels and depth change by
// whole steps per pixel: red and alpha across, green down.
GsPrimitive ramp(const DrawRegisters& r, s32 x, s32 y, u32 z, u32 colour) {
  GsVertex a = vertex(x, y, z, colour), b = a, c = a;
  b.x += 32 * kSub;
  b.R = static_cast<u8>(a.R + 64);
  b.A = static_cast<u8>(a.A + 224);
  b.z += 32 * 256;
  c.y += 32 * kSub;
  c.G = static_cast<u8>(a.G + 96);
  c.z -= 32 * 128;
  b.U = a.U + 32 * kSub;
  c.V = a.V + 32 * kSub;
  return make(r, GsPrimitiveKind::kTriangle, {a, b, c});
}

DrawRegisters frame(u32 psm, u32 fbmsk = 0) {
  DrawRegisters r;
  r.frame = {0, kFrameWidth, psm, fbmsk};
  r.zbuf = {kDepthPage, kPsmZ24, 0};
  r.scissor = u64{kFrameWidth * 64 - 1} << 16 | u64{kFrameHeight - 1} << 48;
  return r;
}

void blend(DrawRegisters& r, u32 a, u32 b, u32 c, u32 d, u32 fix, bool colclamp) {
  r.prim |= kPrimAbe;
  r.alpha = {a, b, c, d, fix};
  r.colclamp = colclamp;
}

void depth(DrawRegisters& r, u32 psm, u32 ztst, bool write = true) {
  r.zbuf = {kDepthPage, psm, write ? 0u : 1u};
  r.test.zte = 1;
  r.test.ztst = ztst;
}

// A 64 x 64 PSMCT32 texture above everything, read with FST.
void textured(DrawRegisters& r, u32 tfx, bool tcc, u32 tbp = kTextureBlock, u32 tpsm = kPsmCt32,
              u32 tbw = 1) {
  r.prim |= kPrimTme | kPrimFst;
  r.tex0 = u64{tbp} | u64{tbw} << 14 | u64{tpsm} << 20 | u64{6} << 26 | u64{6} << 30 | u64{tcc} << 34 | u64{tfx} << 35;
}

// A few shapes of one drawing state over the frame's first pixels.
std::vector<GsPrimitive> shapes(DrawRegisters r, u32 colour) {
  std::vector<GsPrimitive> prims;
  prims.push_back(sprite(r, 0, 0, 24, 12, colour, 0x345678));
  prims.push_back(ramp(with(r, [](DrawRegisters& q) { q.prim |= kPrimIip; }), 4, 14, 0x200000, colour & 0x7F7F7F1F));
  prims.push_back(make(r, GsPrimitiveKind::kPoint, {vertex(40, 3, 0x123456, colour)}));
  GsVertex a = vertex(30, 20, 0x100, colour), b = vertex(60, 33, 0x100, colour);
  prims.push_back(make(r, GsPrimitiveKind::kLine, {a, b}));
  return prims;
}

// By frame format, each a test of its own.
class GsGpuHardwareBlendRows : public testing::TestWithParam<u32> {};

TEST_P(GsGpuHardwareBlendRows, EveryRowWithColclampOnAndOff) {
  CardPair cards(1);
  const u32 psm = GetParam();
  for (u32 a = 0; a < 3; ++a)
    for (u32 b = 0; b < 3; ++b)
      for (u32 c = 0; c < 3; ++c)
        for (u32 d = 0; d < 3; ++d)
          for (bool colclamp : {false, true}) {
            DrawRegisters r = frame(psm);
            blend(r, a, b, c, d, 64 + 40 * d, colclamp);
            std::vector<GsPrimitive> batch = shapes(r, 0x60A0C040);
            std::vector<GsPrimitive> high = shapes(with(r, [](DrawRegisters& q) { q.alpha.fix = 200; }), 0xC0F01080);
            batch.insert(batch.end(), high.begin(), high.end());
            DrawRegisters t = r;
            textured(t, 0, true);
            batch.push_back(sprite(t, 64, 0, 96, 32, 0x80808080));
            batch.push_back(ramp(t, 70, 40, 0, 0x40404040));
            cards.check(
                fmt::format("psm {:#x} blend A {} B {} C {} D {} COLCLAMP {}", psm, a, b, c, d, colclamp),
                {batch});
          }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Frames, GsGpuHardwareBlendRows, testing::Values(kPsmCt32, kPsmCt24),
                         [](const testing::TestParamInfo<u32>& param) {
                           return param.param == kPsmCt32 ? std::string("Psmct32") : std::string("Psmct24");
                         });

TEST(GsGpuHardwareEquality, AlphaTestByAfail) {
  CardPair cards(1);
  for (u32 atst = 0; atst < 8; ++atst)
    for (u32 afail = 0; afail < 4; ++afail) {
      DrawRegisters r = frame(kPsmCt32);
      depth(r, kPsmZ24, ::Test::kZtstGequal);
      r.test.ate = 1;
      r.test.atst = atst;
      r.test.aref = 100;
      r.test.afail = afail;
      std::vector<GsPrimitive> batch = shapes(r, 0x64306090);
      DrawRegisters t = r;
      textured(t, 0, true);
      batch.push_back(sprite(t, 64, 0, 128, 64, 0x80808080, 0x300000));
      cards.check(fmt::format("ATST {} AFAIL {}", atst, afail), {batch});
    }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, DepthFormatsAndTests) {
  CardPair cards(1);
  for (u32 zpsm : {kPsmZ24, kPsmZ16, kPsmZ16s, kPsmZ32})
    for (u32 ztst = 0; ztst < 4; ++ztst)
      for (bool write : {false, true}) {
        DrawRegisters r = frame(kPsmCt32);
        depth(r, zpsm, ztst, write);
        std::vector<GsPrimitive> batch = shapes(r, 0x20406080);
        batch.push_back(sprite(r, 8, 8, 40, 40, 0x11223344, 0x2000));
        batch.push_back(sprite(r, 16, 0, 48, 24, 0x55667788, 0x1FFF));
        // Depths that cross the format's largest: the GS bounds each pixel's.
        const u32 zmax = zpsm == kPsmZ24 ? 0xFFFFFF : 0xFFFF;
        batch.push_back(ramp(with(r, [](DrawRegisters& q) { q.prim |= kPrimIip; }), 40, 40, zmax - 1024, 0x10203040));
        // Depths of fractional steps per pixel, high in the format's range.
        GsPrimitive fractional = ramp(r, 80, 40, zmax / 3 * 2, 0x10203040);
        fractional.v[1].z = fractional.v[0].z + 37;
        fractional.v[2].z = fractional.v[0].z - 1001;
        batch.push_back(fractional);
        cards.check(fmt::format("ZPSM {:#x} ZTST {} write {}", zpsm, ztst, write), {batch});
      }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, CountingDrawsInto16BitFrames) {
  CardPair cards(1);
  for (u32 psm : {kPsmCt16, kPsmCt16s})
    for (u32 fbmsk : {0u, 0x00F80000u, 0x800000F8u, 0x80F8F8F8u}) {
      DrawRegisters r = frame(psm, fbmsk);
      blend(r, Alpha::kCs, Alpha::kZero, Alpha::kFix, Alpha::kCd, 128, false);
      std::vector<GsPrimitive> batch;
      for (int i = 0; i < 3; ++i) batch.push_back(sprite(r, 4 * i, 2 * i, 40 + 4 * i, 30, 0x80141414));
      batch.push_back(ramp(r, 20, 20, 0, 0x00102030));
      batch.push_back(sprite(frame(psm, fbmsk), 50, 0, 70, 20, 0x8090A0B0));
      cards.check(fmt::format("16-bit {:#x} mask {:#x}", psm, fbmsk), {batch});
    }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, MasksAndFrameFormats) {
  CardPair cards(1);
  for (u32 psm : {kPsmCt32, kPsmCt24})
    for (u32 fbmsk : {0u, 0x00FFFFFFu, 0xFF000000u})
      for (bool fba : {false, true}) {
        DrawRegisters r = frame(psm, fbmsk);
        r.fba = fba;
        std::vector<GsPrimitive> batch = shapes(r, 0x3377BBFF);
        DrawRegisters t = r;
        textured(t, 1, false);
        batch.push_back(sprite(t, 64, 0, 96, 32, 0));
        cards.check(fmt::format("psm {:#x} mask {:#x} FBA {}", psm, fbmsk, fba), {batch});
      }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, DestinationCopies) {
  CardPair cards(1);
  for (u32 psm : {kPsmCt32, kPsmCt24, kPsmCt16})
    for (int kind = 0; kind < 4; ++kind) {
      DrawRegisters r = frame(psm);
      if (kind == 0) r.test.date = 1;
      if (kind == 1) r.test.date = 1, r.test.datm = 1;
      if (kind == 2) blend(r, Alpha::kCs, Alpha::kCd, Alpha::kAd, Alpha::kCd, 0, false);
      if (kind == 3) blend(r, Alpha::kCs, Alpha::kCd, Alpha::kAs, Alpha::kCd, 0, true);
      std::vector<GsPrimitive> batch;
      batch.push_back(sprite(r, 0, 0, 32, 16, 0x906030A0));
      batch.push_back(sprite(r, 16, 8, 48, 40, 0x30609020));  // overlaps the first: a call of its own
      DrawRegisters t = r;
      textured(t, 0, true);
      batch.push_back(sprite(t, 64, 0, 96, 32, 0x80808080));
      cards.check(fmt::format("psm {:#x} copy kind {}", psm, kind), {batch});
    }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, SelfCopySprites) {
  struct Copy {
    const char* name;
    s32 x, y, u, v;
  };
  const Copy copies[] = {{"up", 8, 8, 8, 24}, {"down", 8, 24, 8, 8}, {"left", 8, 8, 24, 8},
                         {"right", 24, 8, 8, 8}, {"in place", 8, 8, 8, 8}};
  CardPair cards(1);
  for (const Copy& k : copies) {
    DrawRegisters r = frame(kPsmCt32);
    textured(r, 1, true, 0, kPsmCt32, kFrameWidth);
    std::vector<GsPrimitive> batch;
    batch.push_back(sprite(frame(kPsmCt32), 0, 0, 64, 64, 0x11335577));
    batch.push_back(ramp(with(frame(kPsmCt32), [](DrawRegisters& q) { q.prim |= kPrimIip; }), 0, 0, 0, 0x10203040));
    batch.push_back(sprite(r, k.x, k.y, k.x + 24, k.y + 24, 0, 0, k.u, k.v));
    cards.check(fmt::format("self copy {}", k.name), {batch});
  }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, TextureFromASurface) {
  CardPair cards(1);
  for (u32 psm : {kPsmCt32, kPsmCt16}) {
    DrawRegisters other = frame(psm);
    other.frame.fbp = kOtherFramePage;
    std::vector<GsPrimitive> first = shapes(other, 0x50A0F0FF);
    DrawRegisters r = frame(kPsmCt32);
    textured(r, 0, true, kOtherFramePage * 32, psm, kFrameWidth);
    std::vector<GsPrimitive> second = {sprite(r, 0, 0, 64, 48, 0x80808080), ramp(r, 70, 0, 0, 0x80808080)};
    cards.check(fmt::format("texture from a {:#x} surface", psm), {first, second});
  }
  EXPECT_GT(cards.hardwareDraws(), 0u);
}

TEST(GsGpuHardwareEquality, RandomExactScenes) {
  CardPair cards(7);
  for (u32 seed = 1; seed <= 12; ++seed) {
    Rng rng(seed);
    ClutTable table{};
    std::vector<GsPrimitive> prims = exactScene(rng, 60, table);
    cards.check(fmt::format("random scene {}", seed), {prims});
  }
}

// Filtered textures from GS memory that repeat or clamp are decoded once and
// filtered by the graphics card with the GS's own weights; region modes are
// read texel by texel from GS memory. Both take the hardware path.
TEST(GsGpuHardwareEquality, FilteredTexturesTakeTheHardwarePath) {
  DrawRegisters r = frame(kPsmCt32);
  textured(r, 0, true);
  GsPrimitive filtered = sprite(r, 0, 0, 32, 32, 0x80808080);
  filtered.linear = 1;
  GsPrimitive regionFiltered = filtered;
  regionFiltered.wms = 2;  // region clamp
  for (const auto& [prim, decoded] : {std::pair{filtered, 1u}, std::pair{regionFiltered, 0u}}) {
    Card card(false, 3);
    card.draw({prim});
    EXPECT_EQ(card.gpu->impl().hardwareDraws, 1u);
    EXPECT_EQ(card.gpu->impl().gsMemoryDraws, 0u);
    EXPECT_EQ(card.gpu->impl().decodedTextures.size(), decoded);
  }
}

// A filtered sprite over pixels (x0, y0) to (x1, y1) whose texels run from
// (u0, v0) to (u1, v1) in sixteenths: steps that are not whole texels, so
// that every sample mixes four.
GsPrimitive filteredSprite(const DrawRegisters& r, s32 x0, s32 y0, s32 x1, s32 y1, s32 u0, s32 v0, s32 u1, s32 v1,
                           u32 wrap) {
  GsPrimitive p = sprite(r, x0, y0, x1, y1, 0x80808080);
  p.v[0].U = u0;
  p.v[0].V = v0;
  p.v[1].U = u1;
  p.v[1].V = v1;
  p.linear = 1;
  p.wms = p.wmt = wrap;
  return p;
}

// Filtered textures of several formats, palette ones among them, repeating
// and clamping, magnified and minified, drawn through decoded textures, give
// what the GS-memory path gives.
TEST(GsGpuHardwareEquality, FilteredTexturesFromGsMemory) {
  constexpr u32 kPaletteSlot = 1;
  CardPair cards(5);
  u64 decodedDraws = 0;
  for (u32 tpsm : {kPsmCt32, kPsmCt24, kPsmCt16, kPsmT8, kPsmT4})
    for (u32 wrap : {kWrapRepeat, kWrapClamp})
      for (u32 tfx : {0u, 1u}) {
        DrawRegisters r = frame(kPsmCt32);
        textured(r, tfx, true, kTextureBlock, tpsm, 2);
        std::vector<GsPrimitive> batch = {
            // Magnified from the middle of the texture.
            filteredSprite(r, 0, 0, 48, 40, 8 * kSub + 8, 4 * kSub + 3, 40 * kSub + 8, 30 * kSub + 3, wrap),
            // Across the texture's edges (UV hold no negative values): wrapped or clamped.
            filteredSprite(r, 48, 0, 112, 64, 40 * kSub + 5, 50 * kSub + 11, 150 * kSub + 5, 140 * kSub + 11, wrap),
            // Minified.
            filteredSprite(r, 120, 0, 152, 32, 3, 7, 64 * kSub + 3, 64 * kSub + 7, wrap),
        };
        // A Gouraud-coloured filtered triangle, its texels a half step off.
        GsPrimitive tri = ramp(with(r, [](DrawRegisters& q) { q.prim |= kPrimIip; }), 160, 8, 0, 0x60708090);
        tri.v[0].U += 8, tri.v[1].U += 8 + 5 * kSub, tri.v[2].U += 8;
        tri.v[0].V += 8, tri.v[1].V += 8, tri.v[2].V += 8 - 7 * kSub;
        tri.linear = 1;
        tri.wms = tri.wmt = wrap;
        batch.push_back(tri);
        for (GsPrimitive& p : batch) p.clutSerial = kPaletteSlot;
        const u64 before = cards.hardwareDraws();
        cards.check(fmt::format("filtered {:#x} wrap {} TFX {}", tpsm, wrap, tfx), {batch});
        decodedDraws += cards.hardwareDraws() - before;
      }
  EXPECT_GT(decodedDraws, 0u);
}

}  // namespace
