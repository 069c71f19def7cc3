#pragma once
// Adds the time its scope took to a nanosecond counter. It reads the
// processor's time-stamp counter, which costs a few cycles, and converts
// ticks to nanoseconds with a factor measured once per process.
#include <cstdint>

#include "common/types.h"

class ScopedTimer {
public:
  VELMIRE_EXPORT explicit ScopedTimer(uint64_t* nanoseconds);
  VELMIRE_EXPORT ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  // Nanoseconds per time-stamp-counter tick, measured on first use.
  VELMIRE_EXPORT static double nanosecondsPerTick();

  uint64_t* total;  // receives the elapsed nanoseconds
  uint64_t start;   // time-stamp counter at construction
};
