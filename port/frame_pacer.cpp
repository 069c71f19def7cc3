#include "port/frame_pacer.h"

#include "platform/timing.h"

u64 SystemPacingClock::nowNs() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void SystemPacingClock::sleepMilliseconds(u32 milliseconds) { platform::sleepMilliseconds(milliseconds); }

void SystemPacingClock::raiseTimerResolution() { platform::raiseTimerResolution(); }

void SystemPacingClock::pause() { platform::pauseHint(); }

u64 FramePacer::offsetNs(u64 cycles) {
  // floor(cycles x 10^6 / 294,912,000) = floor(cycles x 1,000 / 294,912):
  // whole periods of 294,912 cycles are 1,000 us each, the rest stays small.
  constexpr u64 kCyclesPerMs = kEeClockHz / 1000;
  const u64 us = cycles / kCyclesPerMs * 1000 + cycles % kCyclesPerMs * 1000 / kCyclesPerMs;
  return us * kNsPerUs;
}

void FramePacer::pace(u64 cycles, bool fastFrame) {
  const u64 target = base + offsetNs(cycles);
  u64 now = clock_.nowNs();
  if (fastFrame) {
    // On time exactly: the next frames are timed from now.
    if (now < target) base -= target - now;
    return;
  }
  if (now >= target) {
    if (now - target > kRebaseLateNs) base += now - target;
    return;
  }
  if (!timerRaised_) {
    clock_.raiseTimerResolution();
    timerRaised_ = true;
  }
  // A sleep may end early or late: the clock is read again after each one.
  while (now < target && target - now > kSpinNs) {
    clock_.sleepMilliseconds(static_cast<u32>((target - now) / kNsPerMs - 1));
    now = clock_.nowNs();
  }
  while (now < target) {
    clock_.pause();
    now = clock_.nowNs();
  }
}
