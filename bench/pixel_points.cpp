// Speed of the per-pixel pipeline: 1,000,000 points through Gs::drawRecord
// with key 0x3C (fog, alpha test, PSMZ24 depth test, blending into PSMCT32)
// against the same records drawn by a pixel function that only stores the
// colour, that is the rasteriser's own cost. The ratio of the points per
// second must be at least 0.5.
// Two spreads of the points: over 128 x 128 pixels, whose frame and depth
// stay in the cache, so that the figure is the pipeline's work; and over a
// whole 640 x 448 frame, where each point's depth and destination reads miss
// the cache and wait, while the reference's stores do not.
// Run a release build: build/release/bench/bench_pixel_points
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "best_time.h"
#include "gs/pixel/pixel_kit.h"

namespace {

using namespace testing_support;

constexpr int kPoints = 1'000'000;
constexpr int kRounds = 7;

void storeOnly(Gs* gs, const GsPrimitive*, const RowAddress* row, int x, u32, int R, int G, int B, int A, float, float,
               float, int, int, u8) {
  gs->memory.words()[row->frame.at(static_cast<u32>(x))] = rgba(static_cast<u32>(R), static_cast<u32>(G),
                                                                  static_cast<u32>(B), static_cast<u32>(A));
  ++pixelsWritten;
}

void drawAll(Gs& gs, GsPrimitive& prim, const std::vector<GsVertex>& points) {
  for (const GsVertex& v : points) {
    prim.v[0] = v;
    gs.drawRecord(prim, BandRows::all());
  }
}

// Points per second of the pipeline and of the reference, over width x height
// pixels of a frame 640 pixels wide.
void run(int width, int height) {
  constexpr int kFrameWidth = 640;
  DrawRegisters regs;
  regs.prim = kPrimFge | kPrimAbe;
  regs.frame = {.fbp = 0, .fbw = kFrameWidth / 64};
  regs.zbuf = {.zbp = 256, .psm = kPsmZ24};
  regs.test = {.ate = 1, .atst = GsTest::kAtstGequal, .aref = 0x20, .afail = GsTest::kAfailFbOnly, .zte = 1,
               .ztst = GsTest::kZtstGequal};
  regs.alpha = {0, 1, 0, 1, 0};  // (Cs - Cd) x As + Cd
  regs.fogR = 0x30;
  regs.colclamp = 1;
  GsPrimitive pipeline = regs.primitive();
  pipeline.kind = GsPrimitiveKind::kPoint;
  if (pixelKeyOf(pipeline) != 0x3C) {
    std::printf("the draw state has key %02X, not 3C\n", pixelKeyOf(pipeline));
    std::exit(1);
  }
  GsPrimitive reference = pipeline;
  reference.pixelFunction = storeOnly;

  std::mt19937 rng(0x3C);
  std::vector<GsVertex> points(kPoints);
  for (GsVertex& v : points) {
    v.x = static_cast<s32>(rng() % static_cast<u32>(width)) << 4;
    v.y = static_cast<s32>(rng() % static_cast<u32>(height)) << 4;
    v.z = rng() & 0xFFFFFF;
    const u32 c = rng();
    v.R = static_cast<u8>(c);
    v.G = static_cast<u8>(c >> 8);
    v.B = static_cast<u8>(c >> 16);
    v.A = static_cast<u8>(c >> 24);
    v.fog = static_cast<u8>(rng());
  }

  auto gs = std::make_unique<Gs>();
  BestTime full, stores;
  for (int r = 0; r < kRounds; ++r) {
    full.time([&] { drawAll(*gs, pipeline, points); });
    stores.time([&] { drawAll(*gs, reference, points); });
  }
  const double fullRate = kPoints / full.best, storeRate = kPoints / stores.best;
  std::printf("%d x %d: points per second, key 3C %.1f M, store only %.1f M, ratio %.2f (at least 0.5)\n", width,
              height, fullRate * 1e-6, storeRate * 1e-6, fullRate / storeRate);
}

}  // namespace

int main() {
  run(128, 128);
  run(640, 448);
  return 0;
}
