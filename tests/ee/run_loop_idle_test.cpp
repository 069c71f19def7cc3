// The run loop over spin loops and calls: idle detection moves the EE clock
// to the next event, and the call statistics keep a bounded stack that
// returns are matched against.
#include <unordered_map>

#include "ee/run_loop_machine.h"

namespace {

using namespace run_loop;

constexpr uint32_t kFlag = 0x00200000;  // a RAM word nothing sets
constexpr uint32_t kVblankStartBit = 1u << 2;

class RunLoopIdle : public RunLoopTest {
protected:
  void SetUp() override {
    loadAt("wait");
    m.s.gpr[4].ud[0] = kFlag;
    m.cpu.profile = &samples;
  }
  std::unordered_map<u32, u64> samples;
};

// The loop is a load, the branch back and its delay slot: pass n branches
// as instruction 3n - 1. The first pass is remembered, the next 32 repeat
// it, and the 33rd moves the clock to the vblank start; the kernel ticks at
// the very next step.
TEST_F(RunLoopIdle, ASpinLoopWaitingForTheVblankJumpsToItOnItsThirtyThirdPass) {
  m.mem.timers.iMask = kVblankStartBit;
  const uint64_t vblank = m.mem.timers.nextVblankStart;
  const uint64_t beforeTheJump = 3 * 33 - 2;  // instructions before the 33rd branch
  m.cpu.run(200);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.cpu.idleSkipped, vblank - beforeTheJump);
  EXPECT_EQ(m.mem.timers.cycles, vblank + (200 - beforeTheJump));
  u64 ticks = 0;
  for (const auto& [block, count] : samples) ticks += count;
  EXPECT_EQ(ticks, 3u);  // at 64, right after the jump at 98, and at 162
}

TEST_F(RunLoopIdle, WithoutAnEnabledEventTheClockKeepsPace) {
  m.cpu.run(200);
  EXPECT_EQ(m.cpu.idleSkipped, 0u);
  EXPECT_EQ(m.mem.timers.cycles, 200u);
}

class RunLoopCalls : public RunLoopTest {};

// 520 nested calls: each is counted, the stack keeps the first 512.
TEST_F(RunLoopCalls, TheCallStackKeepsAtMost512Records) {
  loadAt("calls");
  m.s.gpr[4].ud[0] = 520;
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  const uint32_t calls = table().offset("calls");
  EXPECT_EQ(m.cpu.callCounts[calls], 520u);
  EXPECT_EQ(m.cpu.firstCalls, std::vector<uint32_t>{calls});
  ASSERT_EQ(m.s.callStack.size(), CpuState::kMaxCallRecords);
  EXPECT_EQ(m.s.callStack.back().returnAddress, calls + 16);
}

// Ten nested calls from ten places; the innermost returns straight to one
// of the outer callers, as a longjmp does.
TEST_F(RunLoopCalls, AReturnIsMatchedAgainstTheTopEightRecordsOnly) {
  struct Case {
    const char* returnTo;  // the label whose call's return address $ra gets
    size_t left;           // call records left
  };
  for (const Case c : {Case{"nest1", 10}, Case{"nest2", 2}, Case{"nest9", 9}}) {
    testing_support::EeMachine fresh;
    fresh.load(0, table().words());
    fresh.jumpTo(table().offset("nest"));
    fresh.s.gpr[5].ud[0] = table().offset(c.returnTo) + 8;  // the BREAK after its JAL
    fresh.cpu.run(kEnough);
    EXPECT_EQ(fresh.cpu.stopReason, StopReason::kBreak) << fresh.cpu.stopDetail;
    EXPECT_EQ(fresh.cpu.currentPc, table().offset(c.returnTo) + 8) << c.returnTo;
    EXPECT_EQ(fresh.s.callStack.size(), c.left) << c.returnTo;
  }
}

}  // namespace
