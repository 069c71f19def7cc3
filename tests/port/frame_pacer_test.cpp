// The frame pacer over a clock the test moves: the targets, the sleeps, the
// spin, the base's moves when late and in fast frames.
#include <gtest/gtest.h>

#include <vector>

#include "port/frame_pacer.h"

namespace {

constexpr u64 kMs = 1'000'000;
constexpr u64 kFrameCycles = 5'898'240;  // one PAL frame of the EE clock: 20 ms
constexpr u64 kStart = 1'000 * kMs;      // the host clock's reading at the start

// A clock that moves only when the pacer sleeps or spins.
class FakeClock final : public PacingClock {
public:
  u64 nowNs() override { return now; }
  void sleepMilliseconds(u32 milliseconds) override {
    sleeps.push_back(milliseconds);
    now += milliseconds * kMs + oversleepNs;
  }
  void raiseTimerResolution() override { ++timerRaised; }
  void pause() override {
    ++pauses;
    now += pauseNs;
  }

  u64 now = kStart;
  u64 oversleepNs = 0;  // each sleep lasts this much longer than asked
  u64 pauseNs = 1'000;
  std::vector<u32> sleeps;
  int timerRaised = 0;
  int pauses = 0;
};

struct PacerBench {
  FakeClock clock;
  FramePacer pacer{clock};
  PacerBench() { pacer.start(); }
};

TEST(FramePacer, TheTargetIsTheEeClockInWholeMicroseconds) {
  struct Case {
    u64 cycles, ns;
  };
  const Case cases[] = {
      {0, 0},
      {294, 0},                    // less than a microsecond
      {295, 1'000},                // 1.000298 us
      {kFrameCycles, 20 * kMs},    // a frame is exactly 20 ms
      {294'912'000, 1'000 * kMs},  // a second
      // Where cycles x 1,000,000 no longer fits in 64 bits (2^64 / 10^6 is
      // 18,446,744,073,709.55); the values from python3's exact integers.
      {18'446'744'073'709, 62'549'994'824'000},
      {18'446'744'073'710, 62'549'994'824'000},
      {18'446'744'073'709'551, 62'549'994'824'590'000},
  };
  for (const Case& c : cases) EXPECT_EQ(FramePacer::offsetNs(c.cycles), c.ns) << c.cycles;
}

TEST(FramePacer, AheadItSleepsWholeMillisecondsUntil2MsRemainThenSpins) {
  PacerBench b;
  b.clock.now += 3 * kMs;        // the frame took 3 ms: 17 ms to wait
  b.clock.oversleepNs = 300'000;  // each sleep runs 0.3 ms over
  b.pacer.pace(kFrameCycles, false);
  // 17 ms: sleep 17 - 1 = 16 -> 0.7 ms left after 16.3 ms: spin.
  EXPECT_EQ(b.clock.sleeps, std::vector<u32>({16}));
  EXPECT_EQ(b.clock.now, kStart + 20 * kMs) << "the spin ends on the target, in steps of 1 us";
  EXPECT_EQ(b.clock.pauses, 700);
  EXPECT_EQ(b.pacer.base, kStart);
}

TEST(FramePacer, SleepsAgainWhileMoreThan2MsRemain) {
  // Sleeps that end early, as a profiler's signal makes them on Linux.
  struct ShortClock final : public PacingClock {
    u64 now = kStart;
    std::vector<u32> sleeps;
    u64 nowNs() override { return now; }
    void sleepMilliseconds(u32 ms) override {
      sleeps.push_back(ms);
      now += ms * kMs / 2;
    }
    void raiseTimerResolution() override {}
    void pause() override { now += 1'000; }
  } clock;
  FramePacer pacer(clock);
  pacer.start();
  pacer.pace(kFrameCycles, false);
  // 20 ms: sleep 19 (9.5 ms); 10.5: sleep 9 (4.5); 6: sleep 5 (2.5); 3.5:
  // sleep 2 (1); 2.5: sleep 1 (0.5); 2 ms left is no more than 2: spin.
  EXPECT_EQ(clock.sleeps, std::vector<u32>({19, 9, 5, 2, 1}));
  EXPECT_EQ(clock.now, kStart + 20 * kMs);
}

TEST(FramePacer, JustOver2MsSleepsOneMillisecondAnd2MsOnlySpins) {
  for (const auto& [left, sleeps] : {std::pair<u64, std::vector<u32>>{2 * kMs + 1, {1}}, {2 * kMs, {}}}) {
    PacerBench b;
    b.clock.now += 20 * kMs - left;
    b.pacer.pace(kFrameCycles, false);
    EXPECT_EQ(b.clock.sleeps, sleeps) << left;
    EXPECT_GE(b.clock.now, kStart + 20 * kMs) << left;
    EXPECT_LT(b.clock.now, kStart + 20 * kMs + b.clock.pauseNs) << "the first reading at or past the target";
  }
}

TEST(FramePacer, TheTimerResolutionIsRaisedOnceAtTheFirstWait) {
  PacerBench b;
  b.clock.now += 25 * kMs;  // behind: no wait
  b.pacer.pace(kFrameCycles, false);
  b.pacer.pace(kFrameCycles, true);
  EXPECT_EQ(b.clock.timerRaised, 0);
  b.pacer.pace(2 * kFrameCycles, false);
  EXPECT_EQ(b.clock.timerRaised, 1);
  b.pacer.pace(3 * kFrameCycles, false);
  b.pacer.pace(4 * kFrameCycles, false);
  EXPECT_EQ(b.clock.timerRaised, 1);
}

TEST(FramePacer, Up50MsLateKeepsTheBaseBeyondItRebases) {
  struct Case {
    u64 lateNs;
    u64 base;
  };
  for (const Case c : {Case{50 * kMs, kStart}, Case{50 * kMs + 1, kStart + 50 * kMs + 1}}) {
    PacerBench b;
    b.clock.now += 20 * kMs + c.lateNs;
    b.pacer.pace(kFrameCycles, false);
    EXPECT_EQ(b.pacer.base, c.base) << c.lateNs;
    EXPECT_TRUE(b.clock.sleeps.empty());
    EXPECT_EQ(b.clock.pauses, 0) << "behind: no wait";
  }
}

TEST(FramePacer, AFastFrameAheadPullsTheBaseBackAndTheNextFrameWaitsAWholePeriod) {
  PacerBench b;
  b.clock.now += 4 * kMs;  // the fast frame is 16 ms ahead
  b.pacer.pace(kFrameCycles, true);
  EXPECT_TRUE(b.clock.sleeps.empty()) << "a fast frame never sleeps";
  EXPECT_EQ(b.clock.pauses, 0) << "nor spins";
  EXPECT_EQ(b.pacer.base, kStart - 16 * kMs);
  EXPECT_EQ(b.clock.now, kStart + 4 * kMs);
  // The next normal frame, done at once, waits the whole 20 ms from now.
  b.pacer.pace(2 * kFrameCycles, false);
  EXPECT_EQ(b.clock.now, kStart + 24 * kMs);
}

TEST(FramePacer, AFastFrameBehindChangesNothing) {
  PacerBench b;
  b.clock.now += 90 * kMs;  // 70 ms late, which would rebase a normal frame
  b.pacer.pace(kFrameCycles, true);
  EXPECT_EQ(b.pacer.base, kStart);
  EXPECT_EQ(b.clock.now, kStart + 90 * kMs);
}

TEST(FramePacer, FramesCatchUpAfterALateOneByNotWaiting) {
  PacerBench b;
  b.clock.now += 50 * kMs;  // frame 1 ends 30 ms late
  b.pacer.pace(kFrameCycles, false);
  b.clock.now += 5 * kMs;   // frame 2 at 55 ms: 15 ms late against 40
  b.pacer.pace(2 * kFrameCycles, false);
  EXPECT_TRUE(b.clock.sleeps.empty());
  b.clock.now += 1 * kMs;   // frame 3 at 56 ms, ahead of 60: waits 4 ms
  b.pacer.pace(3 * kFrameCycles, false);
  EXPECT_EQ(b.clock.now, kStart + 60 * kMs);
  EXPECT_EQ(b.pacer.base, kStart);
}

}  // namespace
