#pragma once
// Pacing of the emulation against the EE clock: at the end of every frame the
// main thread waits until the host's steady clock reaches the moment that
// the emulated cycles correspond to. The base is the host time of EE cycle 0:
//
//   target = base + 1,000 x floor(cycles x 1,000,000 / 294,912,000) ns
//
// (the EE clock in whole microseconds). Ahead of the target the thread sleeps
// in whole milliseconds until 2 ms remain, then spins; behind it, the
// following frames catch up by not waiting, unless the frame is more than
// 50 ms late: then the base moves forward, so that a stall (a slow disk, the
// options window) is not made up by running fast. A fast frame (fast loading
// at doors) never waits; one that is ahead pulls the base back to now.
#include <chrono>

#include "common/types.h"

// The clock and the waits the pacer uses: the system's, or a test's.
class PacingClock {
public:
  virtual ~PacingClock() = default;
  virtual u64 nowNs() = 0;  // steady clock, nanoseconds
  virtual void sleepMilliseconds(u32 milliseconds) = 0;
  virtual void raiseTimerResolution() = 0;
  virtual void pause() = 0;  // between two readings of the clock in the spin
};

class SystemPacingClock final : public PacingClock {
public:
  u64 nowNs() override;
  void sleepMilliseconds(u32 milliseconds) override;
  void raiseTimerResolution() override;
  void pause() override;
};

class FramePacer {
public:
  static constexpr u64 kEeClockHz = 294'912'000;
  static constexpr u64 kNsPerUs = 1'000;
  static constexpr u64 kNsPerMs = 1'000'000;
  static constexpr u64 kSpinNs = 2'000'000;       // the last stretch is spun, not slept
  static constexpr u64 kRebaseLateNs = 50'000'000;  // later than this: the base moves

  explicit FramePacer(PacingClock& clock) : clock_(clock) {}

  // The base becomes now: EE cycle 0 is this moment.
  void start() { base = clock_.nowNs(); }

  // Waits for the moment of `cycles` (or moves the base, as above).
  void pace(u64 cycles, bool fastFrame);

  // Nanoseconds from the base to the moment of `cycles`, exact for every u64
  // (cycles x 1,000,000 itself would wrap after 17 hours of play).
  static u64 offsetNs(u64 cycles);

  u64 base = 0;  // host nanoseconds of EE cycle 0

private:
  PacingClock& clock_;
  bool timerRaised_ = false;
};
