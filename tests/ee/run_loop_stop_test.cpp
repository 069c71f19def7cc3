// How a run ends: the instruction limit, a fetch from where no code can be,
// memory faults of interpreted instructions, a busy wait on a register no
// device answers, and the first-wins rule of Cpu::halt.
#include <string>

#include "common/format.h"
#include "ee/run_loop_machine.h"

namespace {

using namespace run_loop;

constexpr uint32_t kUnansweredRegister = 0x10002000;  // IPU_CMD: no device in this machine answers it

class RunLoopStop : public RunLoopTest {};

TEST_F(RunLoopStop, TheLimitStopsTheRunAtExactlyThatCount) {
  for (const uint64_t limit : {0ull, 1ull, 63ull, 64ull, 65ull, 1000ull}) {
    testing_support::EeMachine fresh;
    fresh.load(0x00100000, table().snippet("forever"));
    fresh.cpu.run(limit);
    EXPECT_EQ(fresh.cpu.stopReason, StopReason::kLimit) << limit;
    EXPECT_EQ(fresh.cpu.stopDetail, text::format("{} instructions", limit));
    EXPECT_EQ(fresh.cpu.executed, limit);
    EXPECT_EQ(fresh.mem.timers.cycles, limit);
  }
}

TEST_F(RunLoopStop, ARunWhoseReasonIsAlreadySetReturnsAtOnce) {
  place("forever", 0x00100000);
  m.cpu.halt(StopReason::kGameExited, "window closed");
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.executed, 0u);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kGameExited);
}

u32 exitsTwice(Cpu& c, u32 entry) {
  c.halt(StopReason::kGameExited, "syscall 0x04");
  c.halt(StopReason::kBreak, "break 0 at 0x00400000");
  c.s.pc = entry + 4;
  c.s.npc = entry + 8;
  ++c.executed;
  return c.s.pc;
}

// A function that stops the run and makes no progress: nothing more runs.
u32 stopsInPlace(Cpu& c, u32 entry) {
  c.halt(StopReason::kUnimplemented, "syscall 0x7F (v1=0x0000007F) at pc=0x00400000");
  return entry;
}

TEST_F(RunLoopStop, TheFirstReasonWins) {
  place("straight", kBase);
  coverEntries(8);
  setEntry(kBase, exitsTwice);
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kGameExited);
  EXPECT_EQ(m.cpu.stopDetail, "syscall 0x04");
  EXPECT_EQ(m.cpu.executed, 1u);  // the run ended right after the call
  m.cpu.halt(StopReason::kLimit, "1 instructions");
  EXPECT_EQ(m.cpu.stopReason, StopReason::kGameExited);
  EXPECT_EQ(m.cpu.stopDetail, "syscall 0x04");

  testing_support::EeMachine other;
  other.load(kBase, table().snippet("straight"));
  other.cpu.entries.assign(8, nullptr);
  other.cpu.entries[0] = stopsInPlace;
  other.cpu.run(kEnough);
  EXPECT_EQ(other.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_EQ(other.cpu.executed, 0u);
  EXPECT_EQ(other.s.gpr[2].ud[0], 0u);
}

// Code runs only from word-aligned addresses of RAM, the scratchpad or VU
// memory.
TEST_F(RunLoopStop, AFetchFromAnUnalignedOrNonMemoryAddressStopsTheRun) {
  for (const uint32_t address : {kBase + 2, 0x00100001u, 0x0A000000u, 0x10000000u, 0x1FC00000u}) {
    testing_support::EeMachine fresh;
    fresh.cpu.entries.assign(16, nullptr);  // kBase + 2 lies inside the table
    fresh.jumpTo(address);
    fresh.cpu.run(kEnough);
    EXPECT_EQ(fresh.cpu.stopReason, StopReason::kMemoryFault);
    EXPECT_EQ(fresh.cpu.stopDetail, text::format("cannot execute at 0x{:08X}", address));
    EXPECT_EQ(fresh.cpu.executed, 0u);
  }
  // Code in the scratchpad runs.
  testing_support::EeMachine scratchpad;
  scratchpad.load(Memory::kSprBase, table().snippet("straight"));
  scratchpad.cpu.run(kEnough);
  EXPECT_EQ(scratchpad.cpu.stopReason, StopReason::kBreak) << scratchpad.cpu.stopDetail;
  EXPECT_EQ(scratchpad.s.gpr[2].ud[0], 5u);
}

TEST_F(RunLoopStop, AJumpToAnUnalignedAddressStopsAfterItsDelaySlot) {
  loadAt("nest10");  // $ra = $5, JR $ra
  m.s.gpr[5].ud[0] = kBase + 2;
  coverEntries(16);
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kMemoryFault);
  EXPECT_EQ(m.cpu.stopDetail, "cannot execute at 0x00400002");
  EXPECT_EQ(m.cpu.executed, 3u);
}

TEST_F(RunLoopStop, AMemoryFaultOfAnInterpretedInstructionStopsTheRun) {
  loadAt("reread");
  m.s.gpr[5].ud[0] = 0x0A000000;
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kMemoryFault);
  EXPECT_EQ(m.cpu.stopDetail, text::format("read32 from unmapped 0x0A000000 at pc=0x{:08X}", table().offset("reread") + 4));
  EXPECT_EQ(m.cpu.executed, 2u);
}

TEST_F(RunLoopStop, ReadingARegisterNoDeviceAnswersStopsTheRunAfterTwoMillionReads) {
  loadAt("reread");
  m.s.gpr[5].ud[0] = kUnansweredRegister;
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBusyWait);
  EXPECT_EQ(m.cpu.stopDetail, text::format("register 0x{:08X} read 2000001 times in a row (pc=0x{:08X})",
                                           kUnansweredRegister, table().offset("reread") + 4));
  EXPECT_EQ(m.mem.registers[kUnansweredRegister].reads, 2'000'001u);
  EXPECT_EQ(m.cpu.executed, 2u * 2'000'001u);
}

}  // namespace
