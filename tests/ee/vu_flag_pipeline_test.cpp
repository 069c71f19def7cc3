// The VU flag pipeline and the Q and P latencies, members called directly as
// the run loop and compiled blocks call them at pair boundaries.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

constexpr uint32_t kMac = 17;
constexpr uint32_t kStatus = 16;
constexpr uint32_t kQ = 22;
constexpr uint32_t kOldMac = 0x0F;  // what vi[17] holds before the writes under test

class VuFlagPipeline : public ::testing::Test {
protected:
  VuFlagPipeline() { vi()[kMac] = kOldMac; }

  uint32_t* vi() { return unit_.vi.data(); }
  VuMicro& vu() { return unit_.vu; }

  // One pair whose upper operation produces `mac`.
  void flagPair(uint32_t mac) {
    vu().pairStart();
    vu().delayFlags(mac);
  }
  void plainPairs(int n) {
    for (int i = 0; i < n; ++i) vu().pairStart();
  }

  VuUnit unit_{Program(VuUnit::kVu0Size)};
};

TEST_F(VuFlagPipeline, FlagsBecomeVisibleFourPairsAfterTheirProducer) {
  flagPair(0x80);  // clock 1
  plainPairs(3);   // clocks 2-4 still read the flags from before
  EXPECT_EQ(vi()[kMac], kOldMac);
  plainPairs(1);  // clock 5
  EXPECT_EQ(vi()[kMac], 0x80u);
  EXPECT_EQ(vu().cycle_, 5u);
  EXPECT_EQ(vu().instructions, 5u);
}

TEST_F(VuFlagPipeline, FiveFlagPairsInARowEachShowFourPairsLater) {
  const uint32_t values[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
  for (int k = 0; k < 7; ++k) {
    flagPair(values[k]);
    // At the start of pair k the write of pair k - 4 has just arrived, so the
    // write forced out by delayFlags (if any) is never an undue one.
    EXPECT_EQ(vi()[kMac], k >= 4 ? values[k - 4] : kOldMac) << "pair " << k;
  }
  for (int k = 7; k < 11; ++k) {
    vu().pairStart();
    EXPECT_EQ(vi()[kMac], values[k - 4]) << "pair " << k;
  }
}

TEST_F(VuFlagPipeline, AWriteInTheSameSlotForcesTheOlderOneOut) {
  flagPair(0x80);
  vu().delayFlags(0x08);  // same clock: the first leaves at once
  EXPECT_EQ(vi()[kMac], 0x80u);
  plainPairs(4);
  EXPECT_EQ(vi()[kMac], 0x08u);
}

TEST_F(VuFlagPipeline, AppliedWritesSetStatusAndItsStickyBits) {
  vi()[kStatus] = 0xC3C;  // bits 2-5 and 10-11 set; bits 2 and 3 clear on a write
  flagPair(0x80);         // sign
  flagPair(0x01);         // zero
  vu().settleFlags(true);
  EXPECT_EQ(vi()[kMac], 0x01u);
  EXPECT_EQ(vi()[kStatus], 0xC30u | 0x1 | 0x40 | 0x80);
}

// A program's last two pairs both set flags: ending it leaves the newest MAC.
TEST_F(VuFlagPipeline, ForcedSettleAppliesTheNewestWriteLast) {
  plainPairs(5);
  flagPair(0x80);
  flagPair(0x08);
  vu().settleFlags(true);
  EXPECT_EQ(vi()[kMac], 0x08u);
  for (const VuMicro::FlagSlot& slot : vu().pendingFlags_) EXPECT_FALSE(slot.valid);
}

// A stall that passes the due clocks of several writes applies them oldest
// first: flag writes at clocks 8, 9 and 10, then a WAITQ stalling 6 pairs.
TEST_F(VuFlagPipeline, AStallAppliesTheWritesItPassesOldestFirst) {
  plainPairs(7);
  flagPair(0x80);  // clock 8
  flagPair(0x40);  // clock 9
  flagPair(0x20);  // clock 10
  vu().pendingQ_ = 0x3F800000;
  vu().qDelay_ = 7;  // a DIV at clock 10
  vu().pairStart();  // clock 11
  vu().pairStall(true, false);
  EXPECT_EQ(vu().cycle_, 17u);
  EXPECT_EQ(vi()[kMac], 0x20u);
  EXPECT_EQ(vi()[kQ], 0x3F800000u);
}

// Compiled blocks settle up to a clock of their own after a stall.
TEST_F(VuFlagPipeline, SettleUpToAppliesEveryDueWriteOldestFirst) {
  plainPairs(4);
  flagPair(0x80);  // clock 5, due 9
  flagPair(0x40);  // clock 6, due 10
  flagPair(0x20);  // clock 7, due 11
  vu().cycle_ += 3;  // a 3-pair stall
  vu().settleUpTo(10);
  EXPECT_EQ(vi()[kMac], 0x40u);
  EXPECT_TRUE(vu().pendingFlags_[7 & 3].valid);
  vu().settleUpTo(11);
  EXPECT_EQ(vi()[kMac], 0x20u);
}

TEST_F(VuFlagPipeline, SettleAtAppliesOnlyItsOwnSlotWhenDue) {
  plainPairs(2);
  flagPair(0x80);  // clock 3, due 7, slot 3
  vu().settleAt(6);
  vu().settleAt(3);
  EXPECT_EQ(vi()[kMac], kOldMac);
  vu().settleAt(7);
  EXPECT_EQ(vi()[kMac], 0x80u);
  EXPECT_FALSE(vu().pendingFlags_[3].valid);
}

TEST_F(VuFlagPipeline, UnforcedSettleLeavesWritesNotYetDue) {
  flagPair(0x80);  // clock 1, due 5
  plainPairs(1);
  vu().settleFlags(false);
  EXPECT_EQ(vi()[kMac], kOldMac);
  vu().settleFlags(true);
  EXPECT_EQ(vi()[kMac], 0x80u);
}

TEST_F(VuFlagPipeline, GeneratedCodeWritesASlotAsDueValueValid) {
  vu().pendingFlags_[2] = {6, 0x44, true};
  vu().cycle_ = 5;
  vu().pairStart();  // clock 6: slot 2 is due
  EXPECT_EQ(vi()[kMac], 0x44u);
}

TEST_F(VuFlagPipeline, WaitqStallsUntilTheDivideArrives) {
  plainPairs(1);  // the DIV pair at clock 1
  vu().pendingQ_ = 0x40400000;
  vu().qDelay_ = VuMicro::qLatency(lower::div(1, kLaneX, 2, kLaneY));
  plainPairs(1);  // clock 2
  EXPECT_EQ(vu().qDelay_, 6);
  vu().pairStart();  // clock 3: the WAITQ pair
  vu().pairStall(true, false);
  EXPECT_EQ(vu().cycle_, 8u);  // 5 stalled pairs: Q is visible from clock 1 + 7
  EXPECT_EQ(vi()[kQ], 0x40400000u);
  EXPECT_EQ(vu().qDelay_, 0);
}

TEST_F(VuFlagPipeline, QArrivesByCountdownWithoutAWait) {
  vu().pairStart();
  vu().pendingQ_ = 0x3F000000;
  vu().qDelay_ = 13;  // RSQRT
  plainPairs(12);
  EXPECT_EQ(vi()[kQ], 0u);
  plainPairs(1);
  EXPECT_EQ(vi()[kQ], 0x3F000000u);
}

TEST_F(VuFlagPipeline, ASecondDivideReplacesThePendingOne) {
  vu().pairStart();
  vu().pendingQ_ = 0x11111111;
  vu().qDelay_ = 7;
  plainPairs(2);
  vu().pendingQ_ = 0x22222222;  // the second DIV, two pairs later
  vu().qDelay_ = 7;
  plainPairs(6);
  EXPECT_EQ(vi()[kQ], 0u);
  plainPairs(1);
  EXPECT_EQ(vi()[kQ], 0x22222222u);
}

TEST_F(VuFlagPipeline, WaitpWithNothingPendingCostsNoClock) {
  plainPairs(3);
  vu().pairStall(false, true);
  vu().pairStall(true, true);
  EXPECT_EQ(vu().cycle_, 3u);
}

TEST_F(VuFlagPipeline, WaitqIgnoresAPendingP) {
  vu().pendingP_ = 0x3F800000;
  vu().pDelay_ = 11;
  vu().pairStall(true, false);
  EXPECT_EQ(vu().cycle_, 0u);
  EXPECT_EQ(vu().pDelay_, 11);
  plainPairs(10);
  EXPECT_EQ(vu().p_, 0u);
  plainPairs(1);
  EXPECT_EQ(vu().p_, 0x3F800000u);
}

// The stall is as long as the longest awaited result; a result not waited
// for arrives when it falls due within the stall, else counts down by it.
TEST_F(VuFlagPipeline, AStallLandsWhatFallsDueWithinIt) {
  struct Case {
    bool waitQ, waitP;
    int qDelay, pDelay;
    uint64_t stall;
    int qLeft, pLeft;
  };
  const Case cases[] = {
      {false, true, 5, 12, 12, 0, 0},  // Q falls due within P's stall
      {false, true, 20, 12, 12, 8, 0},
      {true, false, 6, 20, 6, 0, 14},
      {true, true, 6, 20, 20, 0, 0},
      {true, true, 0, 9, 9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.waitQ << c.waitP << " " << c.qDelay << " " << c.pDelay);
    VuUnit unit{Program(VuUnit::kVu0Size)};
    VuMicro& vu = unit.vu;
    vu.pendingQ_ = 0x11;
    vu.pendingP_ = 0x22;
    vu.qDelay_ = c.qDelay;
    vu.pDelay_ = c.pDelay;
    vu.pairStall(c.waitQ, c.waitP);
    EXPECT_EQ(vu.cycle_, c.stall);
    EXPECT_EQ(vu.qDelay_, c.qLeft);
    EXPECT_EQ(vu.pDelay_, c.pLeft);
    EXPECT_EQ(unit.vi[kQ], c.qDelay > 0 && c.qLeft == 0 ? 0x11u : 0u);
    EXPECT_EQ(vu.p_, c.pDelay > 0 && c.pLeft == 0 ? 0x22u : 0u);
  }
}

TEST(VuLatency, EverySpecialIndexHasItsQAndPLatency) {
  // Special index -> {Q, P}; every index not listed has neither.
  struct Row {
    uint32_t index;
    int q, p;
  };
  const Row rows[] = {
      {0x38, 7, 0},  {0x39, 7, 0},  {0x3A, 13, 0}, {0x70, 0, 11}, {0x71, 0, 18}, {0x72, 0, 18}, {0x73, 0, 24},
      {0x74, 0, 54}, {0x75, 0, 54}, {0x76, 0, 12}, {0x78, 0, 12}, {0x79, 0, 18}, {0x7A, 0, 12}, {0x7C, 0, 29},
      {0x7D, 0, 54}, {0x7E, 0, 44},
  };
  for (uint32_t index = 0; index < 0x80; ++index) {
    int q = 0, p = 0;
    for (const Row& row : rows) {
      if (row.index == index) q = row.q, p = row.p;
    }
    // Register fields set as well: they do not matter.
    const uint32_t word = lower::special(index, kXyzw, 5, 6);
    EXPECT_EQ(VuMicro::qLatency(word), q) << std::hex << index;
    EXPECT_EQ(VuMicro::pLatency(word), p) << std::hex << index;
  }
}

TEST(VuLatency, WordsOutsideTheSpecialGroupHaveNone) {
  // DIV's and ESIN's low bits under another opcode or below funct 0x3C.
  const uint32_t div = lower::special(0x38, 0, 0, 0);
  const uint32_t esin = lower::special(0x7C, 0, 0, 0);
  for (uint32_t word : {div ^ (1u << 25), esin & ~(1u << 31), lower::iadd(1, 2, 3), lower::lq(kXyzw, 1, 0, 2),
                        (div & ~0x3Fu) | 0x38}) {
    EXPECT_EQ(VuMicro::qLatency(word), 0) << std::hex << word;
    EXPECT_EQ(VuMicro::pLatency(word), 0) << std::hex << word;
  }
}

// The rounding guard of micro programs.
class TowardZeroGuard : public ::testing::Test {
protected:
  void SetUp() override { saved_ = _mm_getcsr(); }
  void TearDown() override { _mm_setcsr(saved_); }
  uint32_t saved_ = 0;
};

TEST_F(TowardZeroGuard, SetsOnlyTheRoundingBitsAndRestoresTheRegister) {
  constexpr uint32_t kRoundDown = 0x2000;
  constexpr uint32_t kInexactFlag = 0x20;
  constexpr uint32_t kDefaultMasks = 0x1F80;
  for (uint32_t before : {kDefaultMasks, kDefaultMasks | kRoundDown | kInexactFlag}) {
    _mm_setcsr(before);
    {
      const TowardZeroRounding guard;
      EXPECT_EQ(_mm_getcsr() & ~kInexactFlag, (before | 0x6000) & ~kInexactFlag);
      volatile float third = 1.0f;
      third = third / 3.0f;  // 0x3EAAAAAA toward zero, 0x3EAAAAAB to nearest
      EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(third)), 0x3EAAAAAAu);
    }
    EXPECT_EQ(_mm_getcsr(), before);
  }
}

TEST_F(TowardZeroGuard, RestoresTheRegisterWhenAnExceptionPasses) {
  const uint32_t before = _mm_getcsr();
  EXPECT_THROW(
      {
        const TowardZeroRounding guard;
        throw std::runtime_error("leaving the program");
      },
      std::runtime_error);
  EXPECT_EQ(_mm_getcsr(), before);
}

}  // namespace
