#pragma once
// Waiting for a moment on the host: short sleeps with a fine timer, and the
// processor's hint for the spin that covers the last stretch.
#include "common/types.h"

namespace platform {

// Sleeps the calling thread for about `milliseconds`. It may return early (on
// Linux a profiler's signal cuts it short), so a caller waiting for a moment
// reads the clock again afterwards.
void sleepMilliseconds(u32 milliseconds);

// Makes sleeps as fine as 1 ms for the rest of the process: the system timer's
// resolution is raised once (Windows); Linux sleeps are fine already.
void raiseTimerResolution();

// Tells the processor that the thread spins waiting, so that it spends less
// power and leaves the core's other thread more room.
inline void pauseHint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace platform
