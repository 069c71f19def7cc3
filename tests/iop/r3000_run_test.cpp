// The IOP's run loop: budgets, early ends and host functions bound to words
// of IOP RAM, reached as code or as a delay slot.
#include <gtest/gtest.h>

#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "support/r3000_bench.h"

namespace {

using testing_support::R3000Bench;

constexpr int kV0 = IopRegs::kV0, kV1 = 3, kA0 = IopRegs::kA0, kS0 = 16, kRa = IopRegs::kRa;

// A JAL to a bound word calls the host function instead of the stored code:
// it runs with pc already at the return address, and its v0 reaches the
// caller. The call counts as a step, an instruction and a kernel call.
TEST(R3000Run, AJalToABoundWordCallsItsHostFunction) {
  R3000Bench b;
  u32 pcSeen = 0;
  const size_t entry = b.bind("host_bound", [&] {
    pcSeen = b.k.regs.pc;
    b.k.regs.gpr[kV0] = 2 * b.k.regs.gpr[kA0];
  });
  EXPECT_EQ(b.run("host_jal", 4), 4u);
  const u32 back = b.table.offset("host_jal") + 8;
  EXPECT_EQ(pcSeen, back);
  EXPECT_EQ(b.reg(kRa), back);
  EXPECT_EQ(b.k.regs.npc, back + 8) << "the caller went on after the call";
  EXPECT_EQ(b.reg(kS0), 14u) << "v0 of the host function, a0 from the delay slot";
  EXPECT_EQ(b.reg(kV1), 0u) << "the stored word did not run";
  EXPECT_EQ(b.k.kernelCalls, 1u);
  EXPECT_EQ(b.k.hle[entry].calls, 1u);
  EXPECT_EQ(b.k.instructions, 4u);
}

TEST(R3000Run, ABoundWordInATakenBranchsDelaySlotRunsAsStored) {
  R3000Bench b;
  bool called = false;
  b.bind("host_bound", [&] { called = true; });
  EXPECT_EQ(b.run("host_taken", 2), 2u);
  EXPECT_FALSE(called);
  EXPECT_EQ(b.reg(kV1), 5u) << "the stored addiu ran";
  EXPECT_EQ(b.k.regs.pc, b.table.offset("host_after"));
  EXPECT_EQ(b.k.kernelCalls, 0u);
}

TEST(R3000Run, ABoundWordInAnUntakenBranchsDelaySlotCalls) {
  R3000Bench b;
  const size_t entry = b.bind("host_bound2", [] {});
  b.reg(kRa) = 0x4000;
  EXPECT_EQ(b.run("host_untaken", 2), 2u);
  EXPECT_EQ(b.k.hle[entry].calls, 1u);
  EXPECT_EQ(b.reg(kV1), 0u);
  EXPECT_EQ(b.k.regs.pc, 0x4000u);
  EXPECT_EQ(b.k.regs.npc, 0x4004u);
}

TEST(R3000Run, AHostFunctionSettingLeaveRunEndsTheRunAfterItsStep) {
  R3000Bench b;
  b.bind("host_bound", [&] { b.k.leaveRun = true; });
  b.k.leaveRun = true;  // left over from an earlier run: cleared at the start
  EXPECT_EQ(b.run("host_jal", 100), 3u) << "the JAL, its delay slot, the call";
  EXPECT_EQ(b.k.regs.pc, b.table.offset("host_jal") + 8);
  EXPECT_EQ(b.k.instructions, 3u);
}

TEST(R3000Run, ABudgetOfZeroDoesNothing) {
  R3000Bench b;
  const IopRegs before = b.k.regs;
  EXPECT_EQ(runIop(b.k, 0), 0u);
  EXPECT_EQ(std::memcmp(&b.k.regs, &before, sizeof before), 0);
  EXPECT_EQ(b.k.instructions, 0u);
}

TEST(R3000Run, TheRunEndsAtItsBudget) {
  R3000Bench b;
  EXPECT_EQ(b.run("zero_stays", 2), 2u);
  EXPECT_EQ(b.k.regs.pc, b.table.offset("zero_stays") + 8);
  EXPECT_EQ(b.run("zero_stays", 3), 3u);
  EXPECT_EQ(b.k.instructions, 5u) << "counted over runs";
}

// The kernel's own trampolines are bound the same way: code that returns to
// one ends in its host function.
TEST(R3000Run, ReturningToATrampolineCallsIt) {
  R3000Bench b;
  u32 kept = 0;
  const u32 trampoline = b.k.addTrampoline("keep v0", [&] {
    kept = b.k.regs.gpr[kV0];
    b.k.leaveRun = true;
  });
  b.reg(kRa) = trampoline | 0x80000000;  // through KSEG0
  b.reg(kV0) = 0x77;
  EXPECT_EQ(b.run("host_bound", 100), 4u) << "an addiu, the return and its delay slot, then the call";
  EXPECT_EQ(kept, 0x77u);
  EXPECT_EQ(b.k.hle.back().calls, 1u);
}

}  // namespace
