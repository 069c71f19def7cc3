// EE timers, interrupt sources and the vblank clock.
#include "ee/ee_timers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr u32 kCue = EeTimer::kModeCountEnable;
constexpr u32 kCmpe = EeTimer::kModeCompareIrq;
constexpr u32 kOvfe = EeTimer::kModeOverflowIrq;
constexpr u32 kZret = EeTimer::kModeZeroReturn;
constexpr u32 kEquf = EeTimer::kModeCompareFlag;
constexpr u32 kOvff = EeTimer::kModeOverflowFlag;

u32 timerAddress(int index, u32 offset) { return eereg::kTimerBase + index * eereg::kTimerStride + offset; }

// Start a timer the way a game does: COMP, COUNT, then MODE.
void startTimer(EeTimers& t, int index, u32 mode, u32 comp, u32 count) {
  t.writeRegister(timerAddress(index, eereg::kTimerComp), comp);
  t.writeRegister(timerAddress(index, eereg::kTimerCount), count);
  t.writeRegister(timerAddress(index, eereg::kTimerMode), mode);
}

// The timer as the hardware counts it: one EE cycle at a time, a tick when
// the prescaler runs out, compare and overflow checked at every tick.
struct BruteTimer {
  u32 count = 0, mode = 0, comp = 0;
  u64 phase = 0;  // EE cycles since the last tick (or the last COUNT/MODE write)
  u32 iStat = 0;
  int index = 0;

  void cycle(u64 perTick) {
    if ((mode & kCue) == 0) return;
    if (++phase < perTick) return;
    phase = 0;
    ++count;
    const u32 irq = 1u << (intc::kTimer0 + index);
    if (count == comp || (comp == 0 && count == 0x10000)) {
      if ((mode & kCmpe) && !(mode & kEquf)) iStat |= irq;
      mode |= kEquf;
      if (mode & kZret) count = 0;
    }
    if (count >= 0x10000) {
      if ((mode & kOvfe) && !(mode & kOvff)) iStat |= irq;
      mode |= kOvff;
      count &= 0xFFFF;
    }
  }
  void writeMode(u32 value) {
    mode = (mode & 0xC00 & ~value) | (value & 0x3FF);
    phase = 0;
  }
};

u64 perTickOf(u32 mode, u64 hblank) {
  const u64 table[] = {2, 32, 512, hblank};
  return table[mode & 3];
}

TEST(EeTimers, MatchOneCycleAtATimeModel) {
  std::mt19937 rng(1234);
  auto pick = [&](std::initializer_list<u32> values) { return values.begin()[rng() % values.size()]; };
  constexpr u64 kHblank = 7;  // short scan lines keep the model fast
  for (int round = 0; round < 120; ++round) {
    EeTimers t;
    t.hblankPeriod = kHblank;
    const int index = static_cast<int>(rng() % 4);
    const u32 mode = kCue | pick({0u, 1u, 3u, 3u}) | pick({0u, kZret}) | pick({0u, kCmpe, kCmpe | kOvfe, kOvfe}) |
                     pick({0u, 0x3Cu});  // gate bits change nothing
    const u32 comp = pick({0u, 1u, 5u, 100u, 0xFFF0u, 0xFFFFu, static_cast<u32>(rng() & 0xFFFF)});
    const u32 count = pick({0u, comp, (comp + 1) & 0xFFFF, (comp - 1) & 0xFFFF, 0xFFF0u, 0xFFFEu,
                            static_cast<u32>(rng() & 0xFFFF)});
    t.cycles = rng() % 1000;
    startTimer(t, index, mode, comp, count);
    BruteTimer b;
    b.index = index;
    b.comp = comp;
    b.count = count;
    b.writeMode(mode);
    const u64 perTick = perTickOf(mode, kHblank);

    for (int segment = 0; segment < 12; ++segment) {
      const u64 advance = rng() % 5 == 0 ? 50'000 + rng() % 150'000 : rng() % 3000;
      for (u64 i = 0; i < advance; ++i) b.cycle(perTick);
      t.cycles += advance;
      t.updateTimer(index);
      const EeTimer& real = t.timers[index];
      ASSERT_EQ(real.count, b.count) << "round " << round << " segment " << segment;
      ASSERT_EQ(real.mode, b.mode) << "round " << round << " segment " << segment;
      ASSERT_EQ(t.iStat, b.iStat) << "round " << round << " segment " << segment;
      if (rng() % 3 == 0) {  // the game acknowledges: clear both flags and the cause
        const u32 ack = (real.mode & 0x3FF) | kEquf | kOvff;
        t.writeRegister(timerAddress(index, eereg::kTimerMode), ack);
        b.writeMode(ack);
        t.iStat = b.iStat = 0;
      }
    }
  }
}

TEST(EeTimers, CompareInterruptIsRaisedOncePerFlag) {
  EeTimers t;
  startTimer(t, 0, 0x180, 100, 0);  // CUE, CMPE, 2 cycles per tick
  t.cycles = 200;
  t.updateTimer(0);
  EXPECT_EQ(t.timers[0].count, 100u);
  EXPECT_EQ(t.iStat, 1u << 9);
  EXPECT_TRUE(t.timers[0].mode & kEquf);
  t.iStat = 0;
  t.cycles = 400 + 2 * 0x10000;  // past the compare value again
  t.updateTimer(0);
  EXPECT_EQ(t.iStat, 0u);

  startTimer(t, 1, 0x1C0, 100, 0);  // with ZRET
  t.cycles += 202;
  t.updateTimer(1);
  EXPECT_EQ(t.timers[1].count, 1u);
  EXPECT_EQ(t.iStat, 1u << 10);
}

TEST(EeTimers, CompareEqualToCountWaitsAFullTurn) {
  EeTimers t;
  startTimer(t, 2, kCue | kCmpe, 0x1234, 0x1234);
  t.cycles = 2 * 0x10000 - 2;
  t.updateTimer(2);
  EXPECT_EQ(t.iStat, 0u);
  t.cycles += 2;
  t.updateTimer(2);
  EXPECT_EQ(t.iStat, 1u << 11);
  EXPECT_EQ(t.timers[2].count, 0x1234u);
}

TEST(EeTimers, ScanLineClockFollowsTheVideoMode) {
  EeTimers t;
  startTimer(t, 3, kCue | 3, 0, 0);
  t.cycles = 10 * 18'874 - 1;
  t.updateTimer(3);
  EXPECT_EQ(t.timers[3].count, 9u);
  t.setVideoMode(true);
  EXPECT_EQ(t.hblankPeriod, 18'743u);
  const u32 before = t.timers[3].count;
  t.writeRegister(timerAddress(3, eereg::kTimerCount), 0);
  t.cycles += 10 * 18'743;
  t.updateTimer(3);
  EXPECT_EQ(t.timers[3].count, 10u);
  EXPECT_EQ(before, 9u);
}

TEST(EeTimers, NextEvent) {
  EeTimers t;
  EXPECT_EQ(t.nextEvent(), EeTimers::kNoEvent);
  // Counting timers whose cause is masked do not count.
  startTimer(t, 0, kCue | kCmpe | kOvfe, 50, 0);
  EXPECT_EQ(t.nextEvent(), EeTimers::kNoEvent);
  // Event sources count whatever the masks; the earliest wins.
  t.eventSources.push_back([] { return u64{90'000}; });
  t.eventSources.push_back([] { return u64{70'000}; });
  EXPECT_EQ(t.nextEvent(), 70'000u);

  t.iMask = 1u << intc::kVblankStart;
  t.eventSources.clear();
  EXPECT_EQ(t.nextEvent(), EeTimers::kPal.framePeriod);
  t.iMask |= 1u << intc::kVblankEnd;
  t.cycles = EeTimers::kPal.framePeriod;
  t.updateVblank();  // start passed, end still ahead: the end comes first
  EXPECT_EQ(t.nextEvent(), EeTimers::kPal.vblankEnd);
  t.iMask = 0;

  // Compare and overflow times from the last update, in EE cycles.
  EeTimers u;
  u.cycles = 1000;
  startTimer(u, 1, kCue | 1 | kCmpe, 300, 100);  // 32 cycles per tick
  u.iMask = 1u << (intc::kTimer0 + 1);
  EXPECT_EQ(u.nextEvent(), 1000u + 200 * 32);
  startTimer(u, 1, kCue | 1 | kOvfe, 300, 0xFF00);
  EXPECT_EQ(u.nextEvent(), 1000u + 0x100 * 32);
  startTimer(u, 1, kCue | 1 | kCmpe | kOvfe, 0xFF80, 0xFF00);
  EXPECT_EQ(u.nextEvent(), 1000u + 0x80 * 32);
  startTimer(u, 1, kCue | 1, 300, 100);  // neither interrupt enabled
  EXPECT_EQ(u.nextEvent(), EeTimers::kNoEvent);
  // The earliest of several sources.
  startTimer(u, 1, kCue | kCmpe, 300, 100);
  startTimer(u, 2, kCue | kCmpe, 150, 100);
  u.iMask |= 1u << (intc::kTimer0 + 2);
  u.eventSources.push_back([] { return u64{1050}; });
  EXPECT_EQ(u.nextEvent(), 1050u);
  u.eventSources.clear();
  EXPECT_EQ(u.nextEvent(), 1000u + 50 * 2);
}

TEST(EeTimers, NextEventIsWhenTheModelRaisesTheTimerCause) {
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    EeTimers t;
    t.hblankPeriod = 5;
    const u32 mode = kCue | (rng() % 2 ? 0u : 3u) | (rng() % 2 ? kCmpe : kOvfe) | (rng() % 2 ? kCmpe : 0u);
    const u32 comp = rng() & 0xFFFF, count = 0xF000 + (rng() & 0xFFF);
    t.cycles = rng() % 100;
    startTimer(t, 0, mode, comp, count);
    t.iMask = 1u << intc::kTimer0;
    const u64 predicted = t.nextEvent();
    BruteTimer b;
    b.comp = comp;
    b.count = count;
    b.writeMode(mode);
    u64 at = t.cycles;
    while (b.iStat == 0) {
      b.cycle(perTickOf(mode, 5));
      ++at;
    }
    EXPECT_EQ(predicted, at) << "round " << round;
  }
}

TEST(EeTimers, VblankEdges) {
  EeTimers t;
  t.cycles = EeTimers::kPal.framePeriod - 1;
  t.updateVblank();
  EXPECT_EQ(t.iStat, 0u);
  t.cycles += 1;
  u64 csr = 0;
  ASSERT_TRUE(t.readRegister(eereg::kIStat, csr));
  EXPECT_EQ(csr, 1u << intc::kVblankStart);  // GS cause masked by IMR bit 11 at first
  EXPECT_EQ(t.frames, 1u);
  ASSERT_TRUE(t.readRegister(eereg::kGsCsr, csr));
  EXPECT_EQ(csr, EeTimers::kGsCsrFixedBits | EeTimers::kCsrField | EeTimers::kCsrVsync);

  t.cycles = EeTimers::kPal.vblankEnd;
  t.updateVblank();
  EXPECT_EQ(t.iStat, (1u << intc::kVblankStart) | (1u << intc::kVblankEnd));

  t.writeRegister(eereg::kGsImr, 0x7700);  // unmask the vblank GS cause
  t.iStat = 0;
  t.cycles = 2 * EeTimers::kPal.framePeriod;
  t.updateVblank();
  EXPECT_EQ(t.iStat, (1u << intc::kVblankStart) | (1u << intc::kGs));
  ASSERT_TRUE(t.readRegister(eereg::kGsCsr, csr));
  EXPECT_EQ(csr & EeTimers::kCsrField, 0u);  // FIELD toggles every frame
}

TEST(EeTimers, ClockJumpRaisesEveryEdgeInOrder) {
  EeTimers t;
  struct Seen {
    u64 frames, nextStart, nextEnd;
  };
  std::vector<Seen> seen;
  t.onFrame = [&] { seen.push_back({t.frames, t.nextVblankStart, t.nextVblankEnd}); };
  const u64 frame = EeTimers::kPal.framePeriod;
  t.cycles = 3 * frame;
  u64 iStat;
  t.readRegister(eereg::kIStat, iStat);
  ASSERT_EQ(seen.size(), 3u);
  for (u64 k = 0; k < 3; ++k) {
    EXPECT_EQ(seen[k].frames, k + 1);
    EXPECT_EQ(seen[k].nextStart, (k + 2) * frame);
    // The vblank end between two starts was raised before the later start.
    EXPECT_EQ(seen[k].nextEnd, EeTimers::kPal.vblankEnd + k * frame);
  }
  EXPECT_EQ(iStat, (1u << intc::kVblankStart) | (1u << intc::kVblankEnd));
  EXPECT_EQ(t.nextVblankEnd, EeTimers::kPal.vblankEnd + 2 * frame);  // the third end is still ahead
}

TEST(EeTimers, VideoModeSwitch) {
  EeTimers t;
  t.cycles = 1'000'000;
  t.setVideoMode(false);  // same mode: nothing moves
  EXPECT_EQ(t.nextVblankStart, EeTimers::kPal.framePeriod);
  t.setVideoMode(true);
  EXPECT_TRUE(t.ntsc);
  EXPECT_EQ(t.framePeriod, 4'920'115u);
  EXPECT_EQ(t.hblankPeriod, 18'743u);
  EXPECT_EQ(t.nextVblankStart, 1'000'000u + 4'920'115);
  EXPECT_EQ(t.nextVblankEnd, 1'000'000u + 5'332'461);
  t.cycles = 1'000'000 + 4'920'115;
  t.updateVblank();
  EXPECT_EQ(t.frames, 1u);
  t.setVideoMode(false);
  EXPECT_EQ(t.framePeriod, 5'898'240u);
  EXPECT_EQ(t.nextVblankEnd, t.cycles + 6'370'090);
}

}  // namespace
