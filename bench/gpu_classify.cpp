// Host cost of choosing the draw path: a mixed batch of 16,384 primitives
// (sprites and triangles; untextured, textured, blended, destination-alpha
// tested, some reading their own frame) classified for the hardware or the
// GS-memory path against the drawn pages and split into runs of one draw
// call, against expanding the same batch with every primitive on the
// GS-memory path. Prints both times and their ratio; the target is at most
// 1.5. Each figure is the best of several rounds, taken in turns.
// Run a release build: build/release/bench/bench_gpu_classify [rounds]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "best_time.h"
#include "gs/gpu/gs_memory_expansion.h"
#include "gs/gpu/hardware_class.h"
#include "gs/gpu/hardware_runs.h"
#include "gs/gs_draw_registers.h"

namespace {

constexpr int kDefaultRounds = 20;
constexpr int kPrimitives = 16384;
constexpr s32 kSide = 24;  // pixels
constexpr double kTargetRatio = 1.5;

GsPrimitive primitive(std::mt19937& rng) {
  GsPrimitive p;
  p.fbw = 10;
  p.sx1 = 639;
  p.sy1 = 447;
  p.zmax = 0xFFFFFF;
  const u32 pick = rng() % 8;
  p.kind = pick < 4 ? GsPrimitiveKind::kSprite : GsPrimitiveKind::kTriangle;
  if (pick % 2 == 1) {  // textured from another buffer, or now and then from the frame itself
    p.tme = p.fst = 1;
    p.tbp = rng() % 16 == 0 ? 0 : 0x2000;
    p.tbw = 4;
    p.tw = p.th = 256;
    p.wms = p.wmt = 1;
    p.texFeedback = p.tbp == 0;
  }
  if (pick % 4 == 2) {  // the standard alpha blend
    p.blend = p.colclamp = 1;
    p.blendA = Alpha::kCs;
    p.blendB = Alpha::kCd;
    p.blendC = Alpha::kAs;
    p.blendD = Alpha::kCd;
  }
  p.date = pick == 6;
  if (rng() % 2 == 0) {
    p.ztest = p.zwrite = 1;
    p.zpsm = kPsmZ24;
    p.zbp = 0x1000;
    p.ztst = 2;
  }
  const s32 x = static_cast<s32>(rng() % (640 - kSide)) * 16, y = static_cast<s32>(rng() % (448 - kSide)) * 16;
  const s32 corners[3][2] = {{x, y}, {x + kSide * 16, y + kSide * 16}, {x + 7, y + kSide * 16}};
  for (int k = 0; k < 3; ++k) {
    p.v[k] = {.x = corners[k][0], .y = corners[k][1], .z = static_cast<u32>(rng() & 0xFFFF), .R = static_cast<u8>(rng()), .Q = 1};
    p.v[k].U = static_cast<u32>(corners[k][0] / 2);
    p.v[k].V = static_cast<u32>(corners[k][1] / 2);
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  std::mt19937 rng(7);
  std::vector<GsPrimitive> batch;
  std::vector<PrimState> states;
  for (int i = 0; i < kPrimitives; ++i) {
    batch.push_back(primitive(rng));
    states.push_back(primStateOf(batch.back()));
  }
  // The texture's first pages were drawn by the graphics card.
  PageSet drawn;
  for (u32 page = 0; page < 64; ++page) drawn.set(page);

  GsMemoryExpansion expansion(1);
  size_t runs = 0, hardware = 0;
  BestTime splitTime, expandTime;
  for (int r = 0; r < rounds; ++r) {
    splitTime.time([&] {
      HardwareRun run;
      runs = hardware = 0;
      for (const GsPrimitive& p : batch) {
        const DrawClass c = drawClass(p, false, textureFacts(p, drawn));
        hardware += c != DrawClass::kGsMemory;
        if (run.takes(p, c)) {
          run.add(p);
        } else {
          run.start(p, c);
          ++runs;
        }
      }
    });
    expandTime.time([&] {
      expansion.reset(1);
      for (size_t i = 0; i < batch.size(); ++i) expansion.add(batch[i], states[i]);
    });
  }
  const double ratio = splitTime.best / expandTime.best;
  std::printf("16,384 primitives: classified and split %.3f ms (%zu runs, %zu on the hardware path), "
              "expanded for GS memory %.3f ms, ratio %.2f (at most %.1f)\n",
              splitTime.best * 1e3, runs, hardware, expandTime.best * 1e3, ratio, kTargetRatio);
  return 0;
}
