#include "ee/scoped_timer.h"

#include <x86intrin.h>

#include <chrono>
#include <cstdint>

namespace {

// Long enough that the two clock reads around it do not matter.
constexpr std::chrono::nanoseconds kCalibration{2'000'000};

double measureNanosecondsPerTick() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  const uint64_t c0 = __rdtsc();
  while (Clock::now() - t0 < kCalibration) {
  }
  const uint64_t c1 = __rdtsc();
  const Clock::time_point t1 = Clock::now();
  const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
  return c1 > c0 ? ns / static_cast<double>(c1 - c0) : 0.0;
}

}  // namespace

double ScopedTimer::nanosecondsPerTick() {
  static const double factor = measureNanosecondsPerTick();  // thread-safe, once
  return factor;
}

ScopedTimer::ScopedTimer(uint64_t* nanoseconds) : total(nanoseconds), start(__rdtsc()) {}

ScopedTimer::~ScopedTimer() {
  // A thread moved to a core whose counter lags reads a negative span: none.
  const auto ticks = static_cast<int64_t>(__rdtsc() - start);
  if (ticks > 0) *total += static_cast<uint64_t>(static_cast<double>(ticks) * nanosecondsPerTick());
}
