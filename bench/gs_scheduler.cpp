// Speed of the GS workers: one frame of 20,000 small triangles and 200
// sprites over 640 x 448 (about 1.5 times the screen drawn), drawn by a
// flat-colour pipeline that stores every pixel.
// - With N = min(processors - 1, 6) workers (at least 3), at least 0.6 N
//   times the speed of one worker;
// - one worker at least 0.85 times the speed of the serial draw on the
//   calling thread;
// and, for reference, N workers against the serial draw.
// Run a release build: build/release/bench/bench_gs_scheduler
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "gs/gs.h"
#include "port/cpu_placement.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 448;
constexpr int kTriangles = 20000;
constexpr int kSprites = 200;
constexpr int kRounds = 20;
constexpr int kFramesPerRound = 3;

void storeSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart*, const GsVertex* flat) {
  RowAddress row;
  makeRowAddress(&row, *prim, static_cast<u32>(y));
  const u32 colour = u32{flat->R} | u32{flat->G} << 8 | u32{flat->B} << 16 | u32{flat->A} << 24;
  u32* words = gs->memory.words();
  for (int x = first; x <= last; ++x) words[row.frame.at(static_cast<u32>(x))] = colour;
  pixelsWritten += static_cast<u64>(last - first + 1);
}

void storePixel(Gs* gs, const GsPrimitive*, const RowAddress* row, int x, u32, int r, int g, int b, int a, float,
                float, float, int, int, u8) {
  gs->memory.words()[row->frame.at(static_cast<u32>(x))] =
      static_cast<u32>(r) | static_cast<u32>(g) << 8 | static_cast<u32>(b) << 16 | static_cast<u32>(a) << 24;
}

GsVertex at(int x, int y, u8 shade) {
  GsVertex v;
  v.x = x;
  v.y = y;
  v.R = shade;
  v.A = 0x80;
  return v;
}

// What the kick takes from the vertex queue for one primitive.
struct Kick {
  GsPrimitiveKind kind;
  GsVertex v[3];
};

// The frame in kick order: sprites of about 27 x 27 pixels and triangles of
// about 14 pixels each, scattered over the screen, under one draw state.
struct Scene {
  GsDrawState state;
  std::vector<Kick> kicks;
};

Scene scene() {
  Scene s;
  s.state.fbw = kWidth / 64;
  s.state.zpsm = kPsmZ32;
  s.state.zbp = 0x2000;
  s.state.sx1 = kWidth - 1;
  s.state.sy1 = kHeight - 1;
  s.state.pixelFunction = storePixel;
  s.state.spanFunction = storeSpan;
  std::mt19937 random(31);
  auto coordinate = [&](int limit) { return static_cast<int>(random() % static_cast<u32>(limit * 16)); };
  for (int i = 0; i < kTriangles + kSprites; ++i) {
    Kick k{};
    const u8 shade = static_cast<u8>(i);
    const int x = coordinate(kWidth - 30);
    const int y = coordinate(kHeight - 30);
    if (i % (kTriangles / kSprites + 1) == 0) {
      k.kind = GsPrimitiveKind::kSprite;
      k.v[0] = at(x, y, shade);
      k.v[1] = at(x + 27 * 16, y + 27 * 16, shade);
    } else {
      k.kind = GsPrimitiveKind::kTriangle;
      k.v[0] = at(x, y, shade);
      k.v[1] = at(x + 5 * 16 + coordinate(2), y + coordinate(2), shade);
      k.v[2] = at(x + coordinate(2), y + 5 * 16 + coordinate(2), shade);
    }
    s.kicks.push_back(k);
  }
  return s;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One frame as the kick records it (the draw state once, then each
// primitive's vertices) and hands it over (in batches of at most 16,384
// records, closed from 1,024 on while a worker waits for work): to the
// workers, or (with the draw sink) drawn at once on this thread.
double drawFrame(Gs& gs, const Scene& scene) {
  const auto start = std::chrono::steady_clock::now();
  for (const Kick& k : scene.kicks) {
    if (gs.openBatch.empty()) gs.openBatch.addState(scene.state);
    gs.openBatch.addKick(k.v, k.kind);
    if (gs.openBatchFull()) gs.flushDraws();
  }
  gs.waitIdle();
  return seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace

int main() {
  const Scene frame = scene();
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned many = std::min(processors - 1, 6u);
  // Threads placed as the program places them: this one, the GS thread, on
  // a fast core of its own; each worker on a free CPU set of its own.
  pinThreadToFastCore();
  auto serial = std::make_unique<Gs>();
  serial->drawSink = [&serial](GsDrawBatch& batch) { serial->drawBatch(batch); };
  auto one = std::make_unique<Gs>();
  auto pool = std::make_unique<Gs>();
  for (Gs* gs : {one.get(), pool.get()}) {
    gs->workers().hooks = {[](unsigned worker) { useFreeFastCpuSet(worker); }, [] { return freeFastCpuSetCount(); }};
  }
  one->workers().requestedWorkers = 1;
  pool->workers().requestedWorkers = std::max(many, 1u);
  // The best frame of several interleaved rounds, after one that starts the
  // workers. A round draws a few frames in a row with each, as a game draws
  // frame after frame: its first finds the others' data in the caches.
  double serialBest = 1e9, oneBest = 1e9, poolBest = 1e9;
  auto best = [&frame](Gs& gs, double& sofar) {
    for (int n = 0; n < kFramesPerRound; ++n) sofar = std::min(sofar, drawFrame(gs, frame));
  };
  for (int round = 0; round <= kRounds; ++round) {
    if (round == 0) {
      for (Gs* gs : {serial.get(), one.get(), pool.get()}) drawFrame(*gs, frame);
      continue;
    }
    best(*serial, serialBest);
    best(*one, oneBest);
    best(*pool, poolBest);
  }
  std::printf("frame of %d triangles and %d sprites, %llu pixels: serial %.2f ms, 1 worker %.2f ms, %u workers %.2f ms\n",
              kTriangles, kSprites, static_cast<unsigned long long>(pool->pixelCount / (kRounds * kFramesPerRound + 1)),
              serialBest * 1e3, oneBest * 1e3, pool->workers().workerCount(), poolBest * 1e3);
  std::printf("1 worker against the serial draw: %.2f (at least 0.85)\n", serialBest / oneBest);
  if (many >= 3) {
    std::printf("%u workers against 1: %.2f (at least %.2f)\n", many, oneBest / poolBest, 0.6 * many);
    std::printf("%u workers against the serial draw: %.2f\n", many, serialBest / poolBest);
  } else {
    std::printf("%u processors: too few to measure the pool (3 or more workers needed)\n", processors);
  }
  return 0;
}
