// The EE kernel's state at construction and after boot, its stub code, and
// the two reports it gives the stop report: the thread list and the trace of
// recent system calls.
#include <gtest/gtest.h>

#include "common/format.h"
#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

TEST(EeKernel, ConstructionHoldsTheIdleAndFirstThreadRecordsUnused) {
  Memory mem;
  Cpu cpu{mem};
  EeKernel kernel{cpu};
  ASSERT_EQ(kernel.threads.size(), 2u);
  for (const EeThread& t : kernel.threads) {
    EXPECT_FALSE(t.used);
    EXPECT_EQ(t.waitSema, -1);
    EXPECT_EQ(t.context.pc, 0u);
    EXPECT_EQ(t.context.cop0[CpuState::kCop0Status], 0u);
  }
  ASSERT_EQ(kernel.semaphores.size(), 1u);
  EXPECT_FALSE(kernel.semaphores[0].used);
  EXPECT_EQ(kernel.current, 0);
  EXPECT_TRUE(kernel.ready.empty());
  EXPECT_EQ(mem.stores, 0u);
}

TEST(EeKernel, BootStartsThreadOneAtTheEntryWithClearRegisters) {
  KernelBench b;
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.kernel.ready, std::deque<int>{1});
  const EeThread& t = b.kernel.threads[1];
  EXPECT_TRUE(t.used);
  EXPECT_EQ(t.status, EeThread::kRunning);
  EXPECT_EQ(t.entry, KernelBench::kEntry);
  EXPECT_EQ(t.priority, 0);
  EXPECT_EQ(t.stack, 0u);
  EXPECT_EQ(b.s.pc, KernelBench::kEntry);
  EXPECT_EQ(b.s.npc, KernelBench::kEntry + 4);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(b.reg(r), 0u) << "gpr " << r;
  EXPECT_EQ(b.s.cop0[CpuState::kCop0Status], CpuState::kStatusAtReset);
  EXPECT_EQ(b.kernel.bootPath, KernelBench::kBootPath);
}

TEST(EeKernel, BootWritesTheStubsAsTheAssemblerEncodesThem) {
  KernelBench b;
  // The words themselves, and the same code as GNU as writes it.
  const struct {
    uint32_t address;
    std::vector<uint32_t> words;
    const char* label;
  } stubs[] = {
      {0x1000, {0x24030023, 0x0000000C, 0x1000FFFF, 0x00000000}, "stub_thread_exit"},
      {0x1010, {0x24037FFF, 0x0000000C}, "stub_user_return"},
      {0x1020, {0x1000FFFF, 0x00000000}, "stub_idle"},
      {0x1030, {0x24037FFE, 0x0000000C}, "stub_handler_return"},
  };
  for (const auto& stub : stubs) {
    EXPECT_EQ(kernelSnippets().snippet(stub.label), stub.words) << stub.label;
    for (size_t i = 0; i < stub.words.size(); ++i) {
      EXPECT_EQ(b.word(stub.address + 4 * static_cast<uint32_t>(i)), stub.words[i]) << stub.label << " word " << i;
    }
  }
  // The gaps between them stay zero; every stub word is an ordinary store.
  for (uint32_t gap : {0x1018u, 0x101Cu, 0x1028u, 0x102Cu, 0x1038u}) EXPECT_EQ(b.word(gap), 0u);
  EXPECT_EQ(b.mem.stores, 10u);
}

TEST(EeKernel, ThreadReportListsEveryUsedThreadWithItsState) {
  KernelBench b;
  const uint32_t spin = b.place("count_loop", 0x00200000);
  const int64_t sema = b.createSema(0);
  // Thread 2 (dormant), 3 (waits on the semaphore), 4 (sleeps), 5 (ready).
  ASSERT_EQ(b.createThread(spin, 9), 2);
  ASSERT_EQ(b.createThread(spin, 1), 3);
  ASSERT_EQ(b.createThread(spin, 1), 4);
  ASSERT_EQ(b.createThread(spin, 20), 5);
  // Thread 1 (priority 0) starts 3, then steps back so that 3 runs and waits.
  b.call(0x22, 3);
  b.call(0x29, 0, 30);
  ASSERT_EQ(b.kernel.current, 3);
  b.call(0x44, static_cast<uint32_t>(sema));
  // Thread 1 again: it starts 4, which runs and sleeps.
  b.call(0x22, 4);
  ASSERT_EQ(b.kernel.current, 4);
  b.call(0x32);
  // Thread 1 again: it starts 5, which runs and steps back behind it.
  b.call(0x22, 5);
  ASSERT_EQ(b.kernel.current, 5);
  b.call(0x29, 0, 40);
  ASSERT_EQ(b.kernel.current, 1);

  // Each call moved its caller past the SYSCALL: thread 1 made nine.
  const std::string expected = text::format(
      "thread 1 prio 30 entry 0x00100000 running pc=0x00100024\n"
      "thread 2 prio 9 entry 0x00200000 dormant pc=0x00000000\n"
      "thread 3 prio 1 entry 0x00200000 waiting sema {} pc=0x00200004\n"
      "thread 4 prio 1 entry 0x00200000 sleeping pc=0x00200004\n"
      "thread 5 prio 40 entry 0x00200000 ready pc=0x00200004\n",
      sema);
  EXPECT_EQ(b.kernel.threadReport(), expected);
}

TEST(EeKernel, ThreadReportSaysWhenTheCpuIsIdle) {
  KernelBench b;
  const int64_t sema = b.createSema(0);
  b.call(0x44, static_cast<uint32_t>(sema));
  EXPECT_EQ(b.kernel.current, 0);
  EXPECT_EQ(b.s.pc, EeKernel::kIdleLoop);
  EXPECT_EQ(b.kernel.threadReport(), "cpu idle\nthread 1 prio 0 entry 0x00100000 waiting sema 1 pc=0x00100008\n");
}

TEST(EeKernel, RecentSyscallsFormatTheirArgumentsOldestFirst) {
  KernelBench b;
  b.call(0x10, 2, 0x00200000, 0, 7);  // AddIntcHandler
  b.call(0x3D, 0x00300000, 0x1000);   // SetupHeap
  b.call(0x2F);                       // not traced
  b.createSema(3, 5);
  b.call(0x32);  // SleepThread: no thread left, the CPU idles
  EXPECT_EQ(b.kernel.recentSyscalls(), (std::vector<std::string>{
                                           "[t1] AddIntcHandler(2, 0x00200000 -> 1)",
                                           "[t1] SetupHeap(0x00300000..0x00301000)",
                                           "[t1] CreateSema(count 3, max 5 -> 1)",
                                           "[t1] SleepThread()",
                                       }));
}

TEST(EeKernel, TraceRingKeepsTheLastFortyEight) {
  KernelBench b;
  for (uint32_t i = 0; i < 50; ++i) b.call(0x14, 20 + i);  // EnableIntc with a cause past the last
  const std::vector<std::string> lines = b.kernel.recentSyscalls();
  ASSERT_EQ(lines.size(), EeKernel::kTraceSize);
  EXPECT_EQ(b.kernel.traceCount, 50u);
  EXPECT_EQ(lines.front(), "[t1] EnableIntc(22)");
  EXPECT_EQ(lines.back(), "[t1] EnableIntc(69)");
}

}  // namespace
