// Speed of what the graphics-card renderer does on the CPU for transfers and
// palettes: the upload content hash over 4 MiB of data against memcpy of the
// same data (target: at least 0.5 times its bytes per second), and a palette
// load that finds its palette held against one that loads it anew, both
// through GsGpu on the recording device with its log off (target: the hit
// at least 20 times faster). Each figure is the best of several rounds,
// taken in turns.
// Run a release build: build/release/bench/bench_gpu_upload [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "best_time.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_uploads.h"
#include "gs/gs_psm.h"
#include "support/recording_gpu_device.h"

namespace {

constexpr int kDefaultRounds = 20;
constexpr size_t kHashBytes = size_t{4} << 20;
constexpr double kHashTarget = 0.5;
constexpr u32 kPaletteLoads = 20'000;  // per round
constexpr double kPaletteTarget = 20;
constexpr u32 kHeldBase = 0;
constexpr u32 kNewBase = 64;

[[gnu::noipa]] u64 hashOf(const std::vector<u64>& words) { return uploadContentHash(words); }
[[gnu::noipa]] void copyOf(std::vector<u64>& to, const std::vector<u64>& from) {
  std::memcpy(to.data(), from.data(), from.size() * sizeof(u64));
}

bool benchHash(int rounds) {
  std::vector<u64> data(kHashBytes / sizeof(u64)), copy(data.size());
  std::mt19937_64 rng(61);
  for (u64& w : data) w = rng();
  u64 sink = 0;
  BestTime hashTime, copyTime;
  for (int r = 0; r < rounds; ++r) {
    hashTime.time([&] { sink += hashOf(data); });
    copyTime.time([&] { copyOf(copy, data); });
  }
  const double ratio = copyTime.best / hashTime.best;
  std::printf("Upload content hash of 4 MiB: hash %7.1f MB/s, memcpy %7.1f MB/s, ratio %.2f (at least %.1f)%s\n",
              kHashBytes / hashTime.best / 1e6, kHashBytes / copyTime.best / 1e6, ratio, kHashTarget,
              sink == 0 ? " " : "");
  return ratio >= kHashTarget;
}

// CSM1 palettes: a 256-colour one again and again (a hit in the palette
// map), and 16-colour ones loaded in turn, each new since its key holds the
// slot before it (CLD 1 loads of a 4-bit texture).
bool benchPalettes(int rounds) {
  testing_support::DeviceLog log;
  log.recordMaps = false;
  GsGpu gpu(std::make_unique<testing_support::RecordingGpuDevice>(log));
  std::string error;
  if (!gpu.init(nullptr, 1, error)) {
    std::printf("no renderer: %s\n", error.c_str());
    return false;
  }
  u32 held = gpu.loadClut(0, kHeldBase, kPsmCt32, false, 0, true, 0, 0);
  u32 slot = held;
  BestTime hitTime, loadTime;
  for (int r = 0; r < rounds; ++r) {
    hitTime.time([&] {
      for (u32 i = 0; i < kPaletteLoads; ++i) held = gpu.loadClut(held, kHeldBase, kPsmCt32, false, 0, true, 0, 0);
    });
    loadTime.time([&] {
      for (u32 i = 0; i < kPaletteLoads; ++i) slot = gpu.loadClut(slot, kNewBase, kPsmCt32, false, 0, false, 0, 0);
    });
    log.calls.clear();
  }
  const double ratio = loadTime.best / hitTime.best;
  std::printf("Palette loads: a held palette %7.2f M/s, a new one %7.2f M/s, ratio %.1f (at least %.0f)\n",
              kPaletteLoads / hitTime.best / 1e6, kPaletteLoads / loadTime.best / 1e6, ratio, kPaletteTarget);
  return ratio >= kPaletteTarget;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const bool hash = benchHash(rounds);
  const bool palettes = benchPalettes(rounds);
  return hash && palettes ? 0 : 1;
}
