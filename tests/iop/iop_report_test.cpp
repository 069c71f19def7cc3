// The IOP's lines in the stop report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;
using Lines = std::vector<std::string>;

TEST(IopReport, NothingRunYet) {
  IopKernelMachine x;
  EXPECT_EQ(x.k.statusReport(), (Lines{"0 instructions, 0 kernel calls", ""}));
}

// A thread waiting on semaphore 3 stands at the return of its wait call;
// the current thread's place comes from the live registers.
TEST(IopReport, ThreadLines) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  for (int i = 0; i < 3; ++i) x.k.semaphores.push_back({true, 0, 1, {}});
  x.started("wait_then_note", 7, 3);
  const int dormant = x.thread("note_and_return", 9);
  x.advance(8000);
  x.setWord("spin_loops", 100'000);
  x.started("spin_between", 8, 1);
  x.advance(8000);
  x.k.threads[x.thread("note_and_return", 9)].used = false;  // not listed
  const u32 wait = x.jalTo(x.fn("wait_then_note"), x.fn("WaitSema")) + 8;
  const IopThread& d = x.k.threads[dormant];
  const Lines expected = {
      text::format("{} instructions, 1 kernel calls", x.k.instructions),
      text::format("thread 1 prio 7 sema #3 pc 0x{:08X} ra 0x{:08X}", wait, wait),
      text::format("thread 2 prio 9 dormant pc 0x{:08X} ra 0x{:08X}", d.context.pc, d.context.gpr[IopRegs::kRa]),
      text::format("thread 3 prio 8 ready pc 0x{:08X} ra 0x{:08X}", x.k.regs.pc, x.k.regs.gpr[IopRegs::kRa]),
      "thsemap#8 x1  ",
  };
  EXPECT_EQ(x.k.statusReport(), expected);
  EXPECT_EQ(d.context.pc, 0u) << "a record never started has a fresh context";
}

// Trampolines are named in the counts, the most called first.
TEST(IopReport, CallCountsNameTheTrampolines) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  x.started("note_and_return", 8, 1);
  x.started("note_and_return", 8, 2);
  x.k.interrupts.push_back({x.fn("record_registers"), 0, 0, 0});
  x.advance(8000);
  EXPECT_EQ(x.k.statusReport().back(), "thread exit x2  callback return x1  ");
}

}  // namespace
