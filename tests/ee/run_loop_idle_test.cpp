// The run loop over spin loops and calls: idle detection moves the EE clock
// to the next event (one table for every kind of loop), and the call
// statistics keep a bounded stack that returns are matched against.
#include <unordered_map>

#include "ee/run_loop_machine.h"

namespace {

using namespace run_loop;

constexpr uint32_t kFlag = 0x00200000;  // a RAM word nothing sets
constexpr uint32_t kVblankStartBit = 1u << 2;
constexpr uint64_t kEvent = 1'000'000;  // the next event of a device
constexpr uint64_t kVblank = EeTimers::kPal.framePeriod;

struct IdleCase {
  const char* name;
  const char* table;  // the assembled fixture that holds the loop
  const char* label;
  bool deviceEvent;   // a device's next event at kEvent
  bool vblankEnabled; // I_MASK bit 2: the next vblank start is an event
  uint64_t limit;     // instructions run
  uint64_t cycles;    // the EE clock afterwards
  uint64_t skipped;   // Cpu::idleSkipped
  uint64_t ticks;     // kernel ticks (profile samples)
};

// The spin loops are a load, the branch back and its delay slot: pass n
// branches as instruction 3n - 1. The first pass is remembered, the next 32
// repeat it, and the 33rd (instruction 98, after 97 cycles) moves the clock
// to the event; the instruction's own cycle follows, and the kernel ticks at
// the very next step.
const IdleCase kIdleCases[] = {
    {"before the 33rd pass nothing moves", "control", "spin", true, false, 97, 97, 0, 1},
    {"the 33rd pass jumps to the event", "control", "spin", true, false, 98, kEvent + 1, kEvent - 97, 1},
    {"the next pass runs on from there, the tick at once", "control", "spin", true, false, 101, kEvent + 4,
     kEvent - 97, 2},
    {"a loop that stores is never skipped", "control", "spin_store", true, false, 400, 400, 0, 6},
    {"a loop of 80 bytes is never skipped", "control", "spin_long", true, false, 2100, 2100, 0, 32},
    {"without an event the clock keeps pace", "control", "spin", false, false, 300, 300, 0, 4},
    {"a loop waiting for the vblank jumps to it", "run-loop", "wait", false, true, 200, kVblank + 103, kVblank - 97,
     3},
    {"without an enabled event the clock keeps pace", "run-loop", "wait", false, false, 200, 200, 0, 3},
};

TEST(RunLoopIdle, SpinLoopsMoveTheClockToTheNextEventOnTheirThirtyThirdPass) {
  for (const IdleCase& c : kIdleCases) {
    SCOPED_TRACE(c.name);
    const testing_support::AsmTable programs(c.table);
    testing_support::EeMachine m;
    m.load(0, programs.words());
    m.jumpTo(programs.offset(c.label));
    m.s.gpr[4].ud[0] = kFlag;  // $4: the flag's address in every loop
    if (c.deviceEvent) m.mem.timers.eventSources.push_back([] { return kEvent; });
    if (c.vblankEnabled) m.mem.timers.iMask = kVblankStartBit;
    std::unordered_map<u32, u64> samples;
    m.cpu.profile = &samples;
    m.cpu.run(c.limit);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
    EXPECT_EQ(m.mem.timers.cycles, c.cycles);
    EXPECT_EQ(m.cpu.idleSkipped, c.skipped);
    u64 ticks = 0;
    for (const auto& [block, count] : samples) ticks += count;
    EXPECT_EQ(ticks, c.ticks);
  }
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
