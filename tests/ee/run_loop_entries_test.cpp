// The run loop and the recompiled-entry table: when a slot's function is
// called, what counts as progress, the pc and instruction-count contract,
// memory errors inside recompiled code and the tick rhythm around it. The
// functions below are written by hand in the shape of generated code and
// leave their traces in registers $20 and $21.
#include <unordered_map>

#include "common/format.h"
#include "ee/run_loop_machine.h"

namespace {

using namespace run_loop;

constexpr int kCalls = 20;  // $20: how often a function was called
constexpr int kEntry = 21;  // $21: the entry it was given

void note(Cpu& c, u32 entry) {
  ++c.s.gpr[kCalls].ud[0];
  c.s.gpr[kEntry].ud[0] = entry;
}

// Leaves everything as it was: no progress.
u32 noProgress(Cpu& c, u32 entry) {
  note(c, entry);
  return entry;
}

// Stands for two of the program's additions to $2, as generated code does:
// pc past them, npc after it, both counters advanced.
u32 twoAdditions(Cpu& c, u32 entry) {
  note(c, entry);
  c.s.gpr[2].ud[0] += 2;
  c.s.pc = entry + 8;
  c.s.npc = entry + 12;
  c.executed += 2;
  c.mem.timers.cycles += 2;
  return c.s.pc;
}

// Moves pc over one instruction without counting it.
u32 skipsOne(Cpu& c, u32 entry) {
  note(c, entry);
  c.s.pc = entry + 4;
  c.s.npc = entry + 8;
  return c.s.pc;
}

// Counts an instruction but stays where it was.
u32 countsInPlace(Cpu& c, u32 entry) {
  note(c, entry);
  ++c.executed;
  ++c.mem.timers.cycles;
  return entry;
}

// A loop in generated code: runs until the kernel tick is due, then leaves
// at its head.
u32 loopsUntilTheTick(Cpu& c, u32 entry) {
  note(c, entry);
  const u64 passes = c.nextTick - c.executed;
  c.executed += passes;
  c.mem.timers.cycles += passes;
  c.s.pc = entry;
  c.s.npc = entry + 4;
  return entry;
}

// Generated code looks at the deadline only on its back edges: this one
// runs 70 instructions per call, past the tick, and notes the deadline it
// was given in $22 onwards, one register per call.
constexpr int kFirstDeadline = 22;
constexpr u64 kOvershootingRun = 70;
u32 runsPastTheTick(Cpu& c, u32 entry) {
  note(c, entry);
  c.s.gpr[kFirstDeadline + c.s.gpr[kCalls].ud[0] - 1].ud[0] = c.nextTick;
  c.executed += kOvershootingRun;
  c.mem.timers.cycles += kOvershootingRun;
  c.s.pc = entry;
  c.s.npc = entry + 4;
  return entry;
}

// An unmapped load inside generated code, then on to the next instruction.
u32 readsUnmapped(Cpu& c, u32 entry) {
  note(c, entry);
  c.s.gpr[2].ud[0] = c.mem.read<u32>(0x0A000000);
  c.s.pc = entry + 4;
  c.s.npc = entry + 8;
  ++c.executed;
  ++c.mem.timers.cycles;
  return c.s.pc;
}

class RunLoopEntries : public RunLoopTest {};

TEST_F(RunLoopEntries, ASlotIsCalledWithTheCpuAndItsAddressAndTheRunGoesOnFromWhereItLeft) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase + 8, twoAdditions);
  m.cpu.run(kEnough);

  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  EXPECT_EQ(reg(kCalls), 1u);
  EXPECT_EQ(reg(kEntry), kBase + 8);
  EXPECT_EQ(reg(2), 5u);
  EXPECT_EQ(m.cpu.recompiledCalls, 1u);
  EXPECT_EQ(m.cpu.interpreted, 4u);  // two additions before, one after, the BREAK
  EXPECT_EQ(m.cpu.executed, 6u);
  EXPECT_EQ(m.mem.timers.cycles, 6u);
  EXPECT_EQ(m.cpu.currentPc, kBase + 20);
}

TEST_F(RunLoopEntries, NoSlotIsCalledWhileABranchIsPending) {
  place("pending", kBase);
  coverEntries(8);
  setEntry(kBase + 4, noProgress);  // the branch's delay slot
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  EXPECT_EQ(reg(kCalls), 0u);
  EXPECT_EQ(reg(3), 1u);  // the delay slot ran on the interpreter
  EXPECT_EQ(reg(4), 0u);
  EXPECT_EQ(m.cpu.recompiledCalls, 0u);

  // The same word reached in order (no branch pending) is the slot's.
  m.clear();
  m.jumpTo(kBase + 4);
  m.cpu.run(kEnough);
  EXPECT_EQ(reg(kCalls), 1u);
  EXPECT_EQ(reg(3), 1u);
  EXPECT_EQ(reg(4), 1u);
}

TEST_F(RunLoopEntries, AFunctionThatMakesNoProgressLeavesTheInstructionToTheInterpreter) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase, noProgress);
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  EXPECT_EQ(reg(kCalls), 1u);
  EXPECT_EQ(m.cpu.recompiledCalls, 1u);
  EXPECT_EQ(reg(2), 5u);
  EXPECT_EQ(m.cpu.interpreted, 6u);
  EXPECT_EQ(m.cpu.executed, 6u);
}

// Progress is a moved pc or a counted instruction, either alone: the loop
// then never interprets the word itself.
TEST_F(RunLoopEntries, AMovedPcAloneIsProgress) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase, skipsOne);
  m.cpu.run(kEnough);
  EXPECT_EQ(reg(kCalls), 1u);
  EXPECT_EQ(reg(2), 4u);  // the first addition was skipped, not interpreted
  EXPECT_EQ(m.cpu.executed, 5u);
}

TEST_F(RunLoopEntries, ACountedInstructionAloneIsProgress) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase, countsInPlace);
  m.cpu.run(100);  // the same slot, step after step
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.cpu.recompiledCalls, 100u);
  EXPECT_EQ(m.cpu.interpreted, 0u);
  EXPECT_EQ(reg(2), 0u);
}

TEST_F(RunLoopEntries, AMemoryErrorInRecompiledCodeStopsTheRunAfterTheCall) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase, readsUnmapped);
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kMemoryFault);
  EXPECT_EQ(m.cpu.stopDetail, "read32 from unmapped 0x0A000000 in recompiled code entered at 0x00400000");
  EXPECT_EQ(m.s.pc, kBase + 4);  // nothing ran after the call
  EXPECT_EQ(m.cpu.executed, 1u);
  EXPECT_EQ(reg(2), 0u);
}

// The kernel ticks every 64 instructions, interpreted or recompiled; with
// --profile each tick samples the 64-byte block of pc. Recompiled code that
// leaves when the tick is due also stops exactly at the limit.
TEST_F(RunLoopEntries, TicksComeEvery64InstructionsAndRecompiledCodeStopsAtTheLimit) {
  std::unordered_map<u32, u64> samples;
  m.cpu.profile = &samples;
  place("forever", kBase);
  coverEntries(4);
  setEntry(kBase, loopsUntilTheTick);
  m.cpu.run(1000);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.cpu.stopDetail, "1000 instructions");
  EXPECT_EQ(m.cpu.executed, 1000u);
  EXPECT_EQ(m.cpu.recompiledCalls, 16u);  // to 64, 128, ..., 960, then to the limit
  EXPECT_EQ(m.cpu.interpreted, 0u);
  EXPECT_EQ(samples, (std::unordered_map<u32, u64>{{kBase, 15}}));

  // On the interpreter alone.
  testing_support::EeMachine other;
  std::unordered_map<u32, u64> interpreted;
  other.cpu.profile = &interpreted;
  other.load(kBase + 0x40, table().snippet("forever"));
  other.cpu.run(641);
  EXPECT_EQ(other.cpu.executed, 641u);
  EXPECT_EQ(interpreted, (std::unordered_map<u32, u64>{{kBase + 0x40, 10}}));  // at 64, 128, ..., 640
  EXPECT_EQ(other.cpu.nextTick, 641u);  // 704, held back to the limit
}

// A tick run late, after recompiled code ran past its deadline, keeps the
// rhythm: the next one is due at the next multiple of 64, not 64 after the
// late one, so the ticks fall where the interpreter alone has them.
TEST_F(RunLoopEntries, ATickRunLateKeepsTheRhythm) {
  place("forever", kBase);
  coverEntries(4);
  setEntry(kBase, runsPastTheTick);
  m.cpu.run(5 * kOvershootingRun);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  ASSERT_EQ(reg(kCalls), 5u);  // at 0, 70, 140, 210 and 280
  const u64 deadlines[] = {64, 128, 192, 256, 320};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(reg(kFirstDeadline + k), deadlines[k]) << "call " << k;
}

// A table created while the loop runs (a library that appears late, from
// the frame callback inside an instruction's register read) is used from
// then on: the loop reads its place again when told.
TEST_F(RunLoopEntries, ATableCreatedWhileTheLoopRunsIsUsed) {
  place("reread", kBase);
  m.s.gpr[5].ud[0] = eereg::kGsCsr;  // each read brings the vblank up to date
  m.mem.timers.cycles = m.mem.timers.nextVblankStart - 10;
  m.mem.timers.onFrame = [this] {
    coverEntries(1024);
    setEntry(kBase, countsInPlace);
    m.cpu.entriesMoved();
  };
  m.cpu.run(100);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(m.mem.timers.frames, 1u);
  EXPECT_GT(m.cpu.recompiledCalls, 80u);  // from the loop's next pass on
  EXPECT_EQ(reg(kCalls), m.cpu.recompiledCalls);
  EXPECT_EQ(m.cpu.interpreted + m.cpu.recompiledCalls, 100u);
}

}  // namespace
