// Host cost of the graphics card's GS-memory draw: a batch of 16,384
// triangles expanded into primitive records and vertices and streamed to the
// recording device (its log off), against Gs::drawBatch of the same batch on
// the CPU with pixel and span functions that only store. Prints both times
// and their ratio; the target is at least 4 (the card's path costs the host
// well under drawing on the CPU). Each figure is the best of several rounds,
// taken in turns, after a round of each that warms caches and buffers. The
// draw calls of one more draw, from the device's log, show that the batch
// was streamed and drawn: a draw that streams nothing fails the benchmark.
// Run a release build: build/release/bench/bench_gpu_expand [rounds]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "best_time.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs.h"
#include "support/recording_gpu_device.h"

namespace {

constexpr int kDefaultRounds = 20;
constexpr int kTriangles = 16384;
constexpr s32 kSide = 24;  // pixels: triangles of about 290 pixels
constexpr double kTargetRatio = 4.0;

void storePixel(Gs* gs, const GsPrimitive*, const RowAddress* row, int x, u32, int R, int, int, int, float, float,
                float, int, int, u8) {
  gs->memory.words()[row->frame.at(static_cast<u32>(x))] = static_cast<u32>(R);
}
void storeSpan(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart*, const GsVertex* flat) {
  RowAddress row;
  makeRowAddress(&row, *prim, static_cast<u32>(y));
  for (int x = first; x <= last; ++x) gs->memory.words()[row.frame.at(static_cast<u32>(x))] = flat->R;
}

// Gouraud triangles with depth and texture coordinates over a 640 x 448 frame.
GsDrawBatch triangleBatch() {
  GsPrimitive p;
  p.kind = GsPrimitiveKind::kTriangle;
  p.fbw = 10;
  p.sx1 = 639;
  p.sy1 = 447;
  p.iip = 1;
  p.ztest = 1;
  p.zpsm = kPsmZ32;
  p.zbp = 0x1000;
  p.zmax = 0xFFFFFFFF;
  p.ztst = 1;
  p.tme = 1;
  p.tw = p.th = 256;
  p.pixelFunction = storePixel;
  p.spanFunction = storeSpan;
  std::mt19937 rng(5);
  GsDrawBatch batch;
  for (int i = 0; i < kTriangles; ++i) {
    const s32 x = static_cast<s32>(rng() % (640 - kSide)) * 16, y = static_cast<s32>(rng() % (448 - kSide)) * 16;
    const s32 corners[3][2] = {{x, y}, {x + kSide * 16, y + 5}, {x + 7, y + kSide * 16}};
    for (int k = 0; k < 3; ++k) {
      GsVertex& v = p.v[k];
      v.x = corners[k][0];
      v.y = corners[k][1];
      v.z = static_cast<u32>(rng());
      v.R = static_cast<u8>(rng());
      v.S = static_cast<float>(k) * 0.25f;
      v.T = 0.5f;
      v.Q = 1.0f;
    }
    batch.add(p);
  }
  return batch;
}

// Draw calls and vertices drawn among the device's calls from `first` on.
struct Drawn {
  size_t calls = 0;
  u64 vertices = 0;
};
Drawn drawnSince(const testing_support::DeviceLog& log, size_t first) {
  Drawn drawn;
  for (size_t i = first; i < log.calls.size(); ++i) {
    unsigned long long count = 0, start = 0;
    if (std::sscanf(log.calls[i].c_str(), "draw %llu from %llu", &count, &start) != 2) continue;
    ++drawn.calls;
    drawn.vertices += count;
  }
  return drawn;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const GsDrawBatch batch = triangleBatch();
  auto gs = std::make_unique<Gs>();

  testing_support::DeviceLog log;
  log.recordMaps = false;
  GsGpu gpu(std::make_unique<testing_support::RecordingGpuDevice>(log));
  std::string error;
  if (!gpu.init(nullptr, 1, error)) {
    std::printf("the recording device did not initialise: %s\n", error.c_str());
    return 1;
  }
  // A round of each untimed: the streaming buffers exist, GS memory is in
  // the caches.
  gpu.draw(batch.records);
  gs->drawBatch(batch);

  BestTime gpuTime, cpuTime;
  for (int r = 0; r < rounds; ++r) {
    log.calls.clear();
    gpuTime.time([&] { gpu.draw(batch.records); });
    cpuTime.time([&] { gs->drawBatch(batch); });
  }
  const size_t before = log.calls.size();
  const u64 drawsBefore = gpu.impl().gsMemoryDraws;
  gpu.draw(batch.records);
  const Drawn drawn = drawnSince(log, before);
  const double ratio = cpuTime.best / gpuTime.best;
  std::printf("16,384 triangles: expanded and streamed %.2f ms, drawn on the CPU (store only) %.2f ms, "
              "ratio %.2f (at least %.0f); a draw streams %llu vertices in %zu draw calls (%llu GS-memory)\n",
              gpuTime.best * 1e3, cpuTime.best * 1e3, ratio, kTargetRatio,
              static_cast<unsigned long long>(drawn.vertices), drawn.calls,
              static_cast<unsigned long long>(gpu.impl().gsMemoryDraws - drawsBefore));
  return drawn.vertices == u64{kTriangles} * 3 && ratio >= kTargetRatio ? 0 : 1;
}
