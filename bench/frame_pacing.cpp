// Frame pacing with the real clock: 300 frames of 20 ms waited for by the
// frame pacer (whole-millisecond sleeps, then a pause-spin over the last
// stretch), against the same targets waited for with one plain absolute
// sleep each (clock_nanosleep with TIMER_ABSTIME), in the same run. The
// figures: how late each returns after its target (the median), and the CPU
// time the waiting thread used as a share of the wall time.
// Run a release build: build/release/bench/bench_frame_pacing [frames]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/threads.h"
#include "port/frame_pacer.h"

namespace {

constexpr u64 kFrameCycles = 5'898'240;  // one PAL frame of the EE clock: 20 ms
constexpr u64 kFrameNs = 20'000'000;
constexpr u64 kDefaultFrames = 300;
constexpr double kAllowedLatenessRatio = 0.01;  // pacer's median lateness / plain sleep's
constexpr double kAllowedCpuShare = 0.15;       // pacer's CPU time / wall time

struct Figures {
  u64 medianLatenessNs = 0;
  double cpuShare = 0;
};

u64 medianOf(std::vector<u64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs `wait` for frames 1 to n (it waits for frame e's target and returns
// that target) and measures the lateness after each and the CPU time.
template <typename Wait>
Figures measure(SystemPacingClock& clock, u64 frames, Wait wait) {
  const platform::ThreadHandle self = platform::currentThreadQueryHandle();
  std::vector<u64> lateness;
  lateness.reserve(frames);
  const double cpu0 = platform::threadCpuSeconds(self);
  const u64 wall0 = clock.nowNs();
  for (u64 e = 1; e <= frames; ++e) {
    const u64 target = wait(e);
    const u64 now = clock.nowNs();
    lateness.push_back(now > target ? now - target : 0);
  }
  const double wall = static_cast<double>(clock.nowNs() - wall0) / 1e9;
  return {medianOf(std::move(lateness)), (platform::threadCpuSeconds(self) - cpu0) / wall};
}

}  // namespace

int main(int argc, char** argv) {
  const u64 frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultFrames;
  if (frames == 0) {
    std::fprintf(stderr, "usage: bench_frame_pacing [frames]\n");
    return 1;
  }
  SystemPacingClock clock;

  FramePacer pacer(clock);
  pacer.start();
  const Figures paced = measure(clock, frames, [&pacer](u64 e) {
    const u64 cycles = e * kFrameCycles;
    const u64 target = pacer.base + FramePacer::offsetNs(cycles);
    pacer.pace(cycles, false);
    return target;
  });

  const u64 start = clock.nowNs();
  const Figures plain = measure(clock, frames, [start](u64 e) {
    const u64 target = start + e * kFrameNs;
    const timespec at{static_cast<time_t>(target / 1'000'000'000), static_cast<long>(target % 1'000'000'000)};
    // The steady clock is CLOCK_MONOTONIC on Linux.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    return target;
  });

  std::printf("%llu frames of 20 ms\n", static_cast<unsigned long long>(frames));
  std::printf("frame pacer:          median %8.3f us late, CPU %5.1f%% of the wall time\n",
              static_cast<double>(paced.medianLatenessNs) / 1e3, paced.cpuShare * 100);
  std::printf("plain absolute sleep: median %8.3f us late, CPU %5.1f%% of the wall time\n",
              static_cast<double>(plain.medianLatenessNs) / 1e3, plain.cpuShare * 100);
  const double ratio = plain.medianLatenessNs != 0
                           ? static_cast<double>(paced.medianLatenessNs) / static_cast<double>(plain.medianLatenessNs)
                           : 0;
  const bool ok = ratio <= kAllowedLatenessRatio && paced.cpuShare <= kAllowedCpuShare;
  std::printf("lateness ratio %.4f (needs %.2f or less), pacer's CPU share %.3f (needs %.2f or less): %s\n", ratio,
              kAllowedLatenessRatio, paced.cpuShare, kAllowedCpuShare, ok ? "ok" : "too slow");
  return ok ? 0 : 1;
}
