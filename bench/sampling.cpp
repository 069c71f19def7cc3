// What the sampling profiler costs the thread it samples: a CPU-bound loop
// on a registered thread, timed in rounds with sampling on and off in turn
// (the sampler thread runs throughout); the best round of each is kept.
// The ratio off / on should stay at 0.97 or above.
// Run a release build: build/release/bench/bench_sampling [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "port/sample_profiler.h"

namespace {

constexpr int kDefaultRounds = 10;   // of each kind
constexpr u64 kSteps = 200'000'000;  // about 0.2 s a round on a current machine
constexpr double kExpectedRatio = 0.97;

// A dependent chain of multiplications and a table walk: no sleep, no call.
__attribute__((noinline)) u64 work(u64 steps) {
  static u32 table[4096];
  u64 x = 1;
  for (u64 i = 0; i < steps; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    table[x >> 52] += static_cast<u32>(x);
  }
  return x + table[0];
}

double secondsOf(bool sampled, SampleProfiler& profiler, u64& sink) {
  profiler.samplingActive = sampled;
  const auto start = std::chrono::steady_clock::now();
  sink += work(kSteps);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  SampleProfiler profiler(true);
  double off = std::numeric_limits<double>::max(), on = off;
  u64 sink = 0;
  u64 samples = 0;
  std::thread worker([&] {
    profiler.profileThisThread("bench");
    secondsOf(false, profiler, sink);  // warm up
    for (int r = 0; r < rounds; ++r) {
      off = std::min(off, secondsOf(false, profiler, sink));
      const u64 before = profiler.samplesTaken();
      on = std::min(on, secondsOf(true, profiler, sink));
      samples += profiler.samplesTaken() - before;
    }
    profiler.samplingActive = false;
  });
  worker.join();
  profiler.stop();
  const double ratio = off / on;
  std::printf("CPU-bound loop, best of %d rounds: sampling off %.1f ms, on %.1f ms (%llu samples in all rounds on)\n",
              rounds, off * 1e3, on * 1e3, static_cast<unsigned long long>(samples));
  std::printf("ratio off / on: %.3f (expected %.2f or above) %s\n", ratio, kExpectedRatio,
              ratio >= kExpectedRatio ? "ok" : "TOO SLOW");
  return sink == 42 ? 2 : 0;  // keeps the work from being dropped
}
