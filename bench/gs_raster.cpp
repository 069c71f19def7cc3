// Speed of the CPU rasteriser's set-up and of the display read-out:
// - triangle set-up with a span function that only counts: the cost per row
//   of rows 512 pixels wide must stay within 1.5 times that of rows 8 pixels
//   wide (the span bounds are found in closed form, not by a walk);
// - readDisplay of a 640 x 448 PSMCT32 frame against GsMemory::read with the
//   format chosen at run time for each pixel (at least twice as fast).
// Run a release build: build/release/bench/bench_gs_raster
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gs/gs.h"

namespace {

constexpr int kRounds = 200;
u64 spansSeen = 0;

void countSpan(Gs*, const GsPrimitive*, int, int, int, const SpanStart*, const GsVertex*) { ++spansSeen; }

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

GsVertex at(s32 x, s32 y) {
  GsVertex v;
  v.x = x;
  v.y = y;
  return v;
}

// Seconds per drawn row for a parallelogram of two triangles, `width` pixels
// wide and 1,024 rows tall, sheared so that no edge is vertical.
double secondsPerRow(Gs& gs, int width) {
  GsPrimitive p;
  p.kind = GsPrimitiveKind::kTriangle;
  p.sx1 = 2047;
  p.sy1 = 2047;
  p.iip = 1;
  p.spanFunction = countSpan;
  const s32 w = 16 * width + 5, h = 16 * 1024, shear = 16 * 300 + 3;
  const GsVertex a = at(16 * 10 + 1, 7), b = at(16 * 10 + 1 + w, 7), c = at(16 * 10 + 1 + w + shear, 7 + h),
                 d = at(16 * 10 + 1 + shear, 7 + h);
  spansSeen = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < kRounds; ++r) {
    gs.drawTriangle(p, a, b, c, BandRows::all());
    gs.drawTriangle(p, a, c, d, BandRows::all());
  }
  return seconds(std::chrono::steady_clock::now() - start) / static_cast<double>(spansSeen);
}

}  // namespace

int main() {
  auto gs = std::make_unique<Gs>();
  const double narrow = secondsPerRow(*gs, 8);
  const double wide = secondsPerRow(*gs, 512);
  std::printf("triangle set-up ns/row: 8 wide %.1f, 512 wide %.1f, ratio %.2f (at most 1.5)\n", narrow * 1e9,
              wide * 1e9, wide / narrow);

  for (u32 w = 0; w < kGsMemoryWords; ++w) gs->memory.words()[w] = w * 0x9E37'79B9u;
  GsPrivilegedRegisters regs{};
  regs[gs_privileged::kPmode] = 1;
  regs[gs_privileged::kDispfb1] = u64{10} << 9;  // 640 pixels wide, PSMCT32
  regs[gs_privileged::kDisplay1] = u64{2559} << 32 | u64{447} << 44 | u64{3} << 23;
  std::vector<u32> pixels;
  u32 width = 0, height = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < kRounds; ++r) readDisplay(gs->memory, regs, pixels, width, height);
  const double readOut = seconds(std::chrono::steady_clock::now() - start);

  volatile u32 psmAtRunTime = kPsmCt32;
  u64 sum = 0;
  start = std::chrono::steady_clock::now();
  for (int r = 0; r < kRounds; ++r)
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x) sum += gs->memory.read(psmAtRunTime, 0, 10, static_cast<int>(x), static_cast<int>(y));
  const double perPixel = seconds(std::chrono::steady_clock::now() - start);
  std::printf("640 x 448 PSMCT32 read-out ms: readDisplay %.3f, GsMemory::read %.3f, ratio %.2f (at least 2) [%llu]\n",
              readOut * 1e3 / kRounds, perPixel * 1e3 / kRounds, perPixel / readOut,
              static_cast<unsigned long long>(sum & 1));
  return 0;
}
