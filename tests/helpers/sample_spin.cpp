// Spins on a thread registered with the sampling profiler as "spin" until
// enough samples are taken, then prints the profiler's report and, for
// addr2line, the most sampled address as an offset into this program's file.
// Run it with VELMIRE_SAMPLE set.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "port/sample_profiler.h"

// Names with linkage: for functions without one (in an anonymous namespace)
// addr2line names inline frames by their short names or by the containing
// symbol's name.
namespace probe {

// Where nearly all the time goes; inlined even without optimisation, so that
// its samples carry an inline frame.
__attribute__((always_inline)) inline u64 mix(u64 x) {
  for (int i = 0; i < 64; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

__attribute__((noinline)) u64 spinUntilStopped(const bool* stop) {
  u64 x = 1;
  while (!__atomic_load_n(stop, __ATOMIC_RELAXED)) x = mix(x);
  return x;
}

}  // namespace probe

namespace {

constexpr u64 kWantedSamples = 200;
constexpr int kMaxWaitMs = 20'000;

}  // namespace

int main() {
  if (!profilingEnabled()) {
    std::fputs("VELMIRE_SAMPLE is not set\n", stderr);
    return 1;
  }
  bool stop = false;
  u64 result = 0;
  std::thread spinner([&] {
    profileThisThread("spin");
    result = probe::spinUntilStopped(&stop);
  });
  samplingActive().store(true);
  for (int ms = 0; ms < kMaxWaitMs && processProfiler().samplesTaken() < kWantedSamples; ++ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  __atomic_store_n(&stop, true, __ATOMIC_RELAXED);
  spinner.join();
  writeProfileReport(stdout);

  const SamplesByName samples = processProfiler().samplesByName();
  u64 top = 0, topCount = 0;
  for (const auto& [address, count] : samples.at("spin")) {
    if (count > topCount) top = address, topCount = count;
  }
  Dl_info info{};
  if (topCount == 0 || dladdr(reinterpret_cast<void*>(top), &info) == 0) return 1;
  std::printf("top address: %#llx\n", static_cast<unsigned long long>(top - reinterpret_cast<u64>(info.dli_fbase)));
  static_cast<void>(result);
  return 0;
}
