#include "platform/timing.h"

#include <ctime>

namespace platform {

void sleepMilliseconds(u32 milliseconds) {
  constexpr long kNsPerMs = 1'000'000;
  const timespec duration{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * kNsPerMs};
  // Not restarted when a signal ends it: the caller reads the clock anyway.
  nanosleep(&duration, nullptr);
}

void raiseTimerResolution() {}

}  // namespace platform
