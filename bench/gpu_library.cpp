// Speed of the shader library's host twin, which the tests of every
// graphics-card program use as their reference: the twin's PSMT4 pixel read
// over a 512 x 512 rectangle against GsMemory::read of the same pixels, both
// with the format chosen at run time and called once per pixel through a
// function the compiler neither inlines nor specialises. Prints pixels/s of
// both and their ratio; the target is a ratio of at least 0.5. Each figure is
// the best of several rounds, taken in turns.
// Run a release build: build/release/bench/bench_gpu_library [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "best_time.h"
#include "gs/gpu/shader_twin.h"
#include "gs/gs_memory.h"

namespace {

constexpr int kDefaultRounds = 30;
constexpr u32 kSize = 512;
constexpr u32 kBp = 0x400;
constexpr u32 kBw = 8;  // 512 pixels
constexpr double kTargetRatio = 0.5;

[[gnu::noipa]] u32 twinRead(u32 psm, u32 x, u32 y) { return shader::readPixel(psm, kBp, kBw, x, y); }

[[gnu::noipa]] u32 memoryRead(const GsMemory& memory, u32 psm, u32 x, u32 y) {
  return memory.read(psm, kBp, kBw, static_cast<int>(x), static_cast<int>(y));
}

template <typename Read>
void scan(u32& sum, Read read) {
  for (u32 y = 0; y < kSize; ++y)
    for (u32 x = 0; x < kSize; ++x) sum += read(x, y);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  auto memory = std::make_unique<GsMemory>();
  std::mt19937 rng(1);
  std::generate_n(memory->words(), kGsMemoryWords, std::ref(rng));
  shader::bindGsMemory(memory->words(), 1);

  // The format comes from outside, as a program's would.
  volatile u32 format = kPsmT4;
  const u32 psm = format;
  u32 twinSum = 0, memorySum = 0;
  BestTime twinTime, memoryTime;
  for (int r = 0; r < rounds; ++r) {
    twinTime.time([&] { scan(twinSum, [&](u32 x, u32 y) { return twinRead(psm, x, y); }); });
    memoryTime.time([&] { scan(memorySum, [&](u32 x, u32 y) { return memoryRead(*memory, psm, x, y); }); });
  }
  const double pixels = double{kSize} * kSize;
  const double ratio = memoryTime.best / twinTime.best;
  std::printf("PSMT4 read, 512 x 512: twin %6.1f M pixels/s, GsMemory::read %6.1f M pixels/s, ratio %.2f (at least %.1f)%s\n",
              pixels / twinTime.best / 1e6, pixels / memoryTime.best / 1e6, ratio, kTargetRatio,
              twinSum == memorySum ? "" : "  [the pixels differ]");
  return ratio >= kTargetRatio && twinSum == memorySum ? 0 : 1;
}
