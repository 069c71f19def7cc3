// System call dispatch: the number from v1, calls that stop the run, the
// user system call table with its returns, and the set-up and configuration
// calls.
#include <gtest/gtest.h>

#include "common/format.h"
#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kBody = 0x00200000;
constexpr uint32_t kQuick = 0x00220000;     // user_quick: returns 0x55
constexpr uint32_t kBlocking = 0x00230000;  // user_blocking: waits on the semaphore in a0, returns 0x77
constexpr int64_t kInvalid = -1;

TEST(EeKernelSyscalls, UnimplementedNumbersStopTheRunWithNumberAndAddress) {
  const struct {
    uint32_t v1;
    const char* detail;
  } cases[] = {
      {0x03, "syscall 0x03 (v1=0x00000003) at pc=0x00100000"},
      {0x7D, "syscall 0x7D (v1=0x0000007D) at pc=0x00100000"},
      {0x00, "syscall 0x00 (v1=0x00000000) at pc=0x00100000"},
      {0x80, "syscall 0x80 (v1=0x00000080) at pc=0x00100000"},
      {0u - 0x3B, "syscall 0x3B (v1=0xFFFFFFC5) at pc=0x00100000"},
      // No user call active, no handler running: the private returns stop too.
      {0x7FFF, "syscall 0x7FFF (v1=0x00007FFF) at pc=0x00100000"},
      {0x7FFE, "syscall 0x7FFE (v1=0x00007FFE) at pc=0x00100000"},
      // The one number without a 32-bit magnitude reaches no service.
      {0x80000000, "syscall 0x80000000 (v1=0x80000000) at pc=0x00100000"},
      {0x80000080, "syscall 0x7FFFFF80 (v1=0x80000080) at pc=0x00100000"},
  };
  for (const auto& c : cases) {
    KernelBench b;
    b.call(c.v1);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented) << c.detail;
    EXPECT_EQ(b.cpu.stopDetail, c.detail);
    EXPECT_EQ(b.kernel.traceCount, 0u);
  }
}

// Every number from 2 to 127 the kernel does not serve.
TEST(EeKernelSyscalls, EveryUnservedBuiltinNumberStops) {
  const uint32_t unserved[] = {
      0x03, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x18, 0x19, 0x1E, 0x1F, 0x27, 0x28, 0x2D, 0x2E,
      0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3F, 0x49, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56,
      0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x65, 0x66, 0x67, 0x69, 0x6A,
      0x6C, 0x6D, 0x72, 0x75, 0x7B, 0x7D};
  KernelBench b;
  for (uint32_t number = 2; number < 128; ++number) {
    const bool stops = std::find(std::begin(unserved), std::end(unserved), number) != std::end(unserved);
    if (!stops) continue;
    b.cpu.stopReason = StopReason::kRunning;
    b.call(number);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented) << std::hex << number;
  }
}

TEST(EeKernelSyscalls, ExitCallsEndTheRunAsTheGamesExit) {
  for (uint32_t number : {0x04u, 0x06u, 0x07u, 0u - 0x04u}) {
    KernelBench b;
    b.call(number, 0x00123456);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kGameExited);
    EXPECT_EQ(b.cpu.stopDetail, text::format("syscall 0x{:02X}", number > 0x100 ? 0x04 : number));
    EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] Exit/LoadExecPS2(0x00123456)");
  }
}

TEST(EeKernelSyscalls, AUserCallRunsTheGamesHandlerAndReturnsItsResult) {
  KernelBench b;
  b.place("user_quick", kQuick);
  b.call(0x74, 0x3C, kQuick);  // replaces SetupThread
  EXPECT_EQ(b.word(0x2000 + 4 * 0x3C), kQuick);
  b.s.gpr[KernelBench::kS0].ud[0] = 0x5050;
  const uint32_t callPc = b.s.pc;
  b.call(0x3C, 0x00130000, 0xFFFFFFFF, 0x10000, 0, 0);
  EXPECT_EQ(b.s.pc, kQuick);
  EXPECT_EQ(b.reg(KernelBench::kRa), 0xFFFFFFFF80001010u);
  EXPECT_EQ(b.reg(KernelBench::kA0), 0x00130000u) << "the caller's arguments";
  b.steps(4);  // jr ra, the delay slot, the stub's two instructions
  EXPECT_EQ(b.s.pc, callPc + 4);
  EXPECT_EQ(b.s.npc, callPc + 8);
  EXPECT_EQ(b.reg(KernelBench::kV0), 0x55u) << "the handler's v0 is kept";
  EXPECT_EQ(b.reg(KernelBench::kRa), 0u) << "everything else as before the call";
  EXPECT_EQ(b.reg(KernelBench::kS0), 0x5050u);
  EXPECT_EQ(b.kernel.stackBase, 0u) << "the built-in SetupThread did not run";
  EXPECT_TRUE(b.kernel.threads[1].userSyscallStack.empty());
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] UserSyscall(0x3C -> 0x00220000)");
  EXPECT_EQ(b.call(0x7FFF), 0x55) << "no user call left to return from";
  EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented);
}

TEST(EeKernelSyscalls, SetSyscallIgnoresNumbersPastTheTable) {
  KernelBench b;
  b.call(0x74, 0x200, kQuick);
  b.call(0x74, 0x1FF, kQuick);
  EXPECT_EQ(b.word(0x2000 + 4 * 0x1FF), kQuick);
  EXPECT_EQ(b.word(0x2000 + 4 * 0x200), 0u);
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] SetSyscall(0x1FF, 0x00220000)");
}

// User handlers that block let other threads run. When two threads wait
// inside their user calls, each return must go back into its own thread,
// whichever thread is woken first.
TEST(EeKernelSyscalls, UserCallReturnsStayWithTheirThread) {
  KernelBench b;
  b.place("user_blocking", kBlocking);
  b.call(0x74, 0x150, kBlocking);
  const int64_t semA = b.createSema(0);
  const int64_t semB = b.createSema(0);
  b.call(0x29, 0, 10);
  const int64_t other = b.createThread(kBody, 20);
  b.call(0x22, static_cast<uint32_t>(other));  // ready, behind thread 1

  // Thread 1 calls; its handler waits on A, and `other` runs.
  b.s.gpr[KernelBench::kS0].ud[0] = 0x1111;
  const uint32_t firstPc = b.s.pc;
  b.call(0x150, static_cast<uint32_t>(semA));
  b.steps(2);  // the handler's li v1 and its SYSCALL
  ASSERT_EQ(b.kernel.current, other);
  // `other` calls; its handler waits on B, and nothing runs.
  b.s.gpr[KernelBench::kS0].ud[0] = 0x2222;
  const uint32_t otherPc = b.s.pc;
  b.call(0x150, static_cast<uint32_t>(semB));
  b.steps(2);
  ASSERT_EQ(b.kernel.current, 0);
  EXPECT_EQ(b.kernel.threads[1].userSyscallStack.size(), 1u);
  EXPECT_EQ(b.kernel.threads[other].userSyscallStack.size(), 1u);

  // A is signalled first: thread 1's handler returns into thread 1.
  b.call(0x42, static_cast<uint32_t>(semA));
  ASSERT_EQ(b.kernel.current, 1);
  b.steps(4);  // jr ra, the delay slot, the stub
  EXPECT_EQ(b.s.pc, firstPc + 4);
  EXPECT_EQ(b.reg(KernelBench::kS0), 0x1111u);
  EXPECT_EQ(b.reg(KernelBench::kV0), 0x77u);
  EXPECT_TRUE(b.kernel.threads[1].userSyscallStack.empty());

  // Then B, and thread 1 steps back: `other` returns into itself.
  b.call(0x43, static_cast<uint32_t>(semB));
  b.call(0x29, 0, 30);
  ASSERT_EQ(b.kernel.current, other);
  b.steps(4);
  EXPECT_EQ(b.s.pc, otherPc + 4);
  EXPECT_EQ(b.reg(KernelBench::kS0), 0x2222u);
  EXPECT_EQ(b.reg(KernelBench::kV0), 0x77u);
  EXPECT_TRUE(b.kernel.threads[other].userSyscallStack.empty());
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
}

// A thread that ends inside a user call leaves nothing to return into.
TEST(EeKernelSyscalls, AnEndedThreadForgetsItsUserCalls) {
  KernelBench b;
  b.place("user_blocking", kBlocking);
  b.call(0x74, 0x150, kBlocking);
  const int64_t sema = b.createSema(0);
  b.call(0x29, 0, 10);
  const int64_t other = b.createThread(kBody, 5);
  b.call(0x22, static_cast<uint32_t>(other));
  b.call(0x150, static_cast<uint32_t>(sema));
  b.steps(2);
  ASSERT_EQ(b.kernel.current, 1);
  ASSERT_EQ(b.kernel.threads[other].userSyscallStack.size(), 1u);
  b.call(0x25, static_cast<uint32_t>(other));
  EXPECT_TRUE(b.kernel.threads[other].userSyscallStack.empty());
}

TEST(EeKernelSyscalls, SetupThreadPlacesTheStackAndTheArguments) {
  KernelBench b;
  EXPECT_EQ(b.call(0x3C, 0x00130000, 0xFFFFFFFF, 0x10000, 0x00140000, 0x00150000), 0x1FFFD60);
  EXPECT_EQ(b.kernel.stackBase, 0x1FF0000u);
  EXPECT_EQ(b.kernel.stackSize, 0x10000u);
  EXPECT_EQ(b.kernel.threads[1].gp, 0x00130000u);
  EXPECT_EQ(b.kernel.threads[1].stack, 0x1FF0000u);
  EXPECT_EQ(b.kernel.threads[1].stackSize, 0x10000u);
  // argc 1, argv[0] pointing at the boot path right behind.
  EXPECT_EQ(b.word(0x00140000), 1u);
  EXPECT_EQ(b.word(0x00140004), 0x00140044u);
  const std::string path(reinterpret_cast<const char*>(b.mem.hostPtr(0x00140044, 64)));
  EXPECT_EQ(path, KernelBench::kBootPath);
  EXPECT_EQ(b.kernel.recentSyscalls().back(),
            "[t1] SetupThread(gp 0x00130000, stack 0x01FF0000+0x10000, root 0x00150000)");
  // A given base is kept.
  EXPECT_EQ(b.call(0x3C, 0, 0x00180000, 0x4000, 0, 0), (0x00180000 + 0x4000 - 0x2A0) & ~15);
  EXPECT_EQ(b.kernel.stackBase, 0x00180000u);
}

TEST(EeKernelSyscalls, SetupThreadCutsALongBootPath) {
  KernelBench b;
  b.kernel.bootPath = std::string(300, 'x');
  b.writeWords(0x00140044 + 255, {0xFFFFFFFF, 0xFFFFFFFF});
  b.call(0x3C, 0, 0x00180000, 0x4000, 0x00140000, 0);
  const char* text = reinterpret_cast<const char*>(b.mem.hostPtr(0x00140044, 300));
  EXPECT_EQ(std::string(text), std::string(255, 'x'));
  EXPECT_EQ(b.mem.read<uint8_t>(0x00140044 + 256), 0xFFu);
}

TEST(EeKernelSyscalls, SetupHeapEndsAtTheStackOrTheEndOfRam) {
  KernelBench b;
  EXPECT_EQ(b.call(0x3D, 0x00300000, 0xFFFFFFFF), 0x2000000) << "no stack set: the end of RAM";
  EXPECT_EQ(b.call(0x3D, 0x00300000, 0x1000), 0x00301000);
  EXPECT_EQ(b.call(0x3E), 0x00301000);
  b.call(0x3C, 0, 0x01E00000, 0x10000, 0, 0);
  EXPECT_EQ(b.call(0x3D, 0x00300000, 0xFFFFFFFF), 0x01E00000);
  EXPECT_EQ(b.kernel.heapStart, 0x00300000u);
  EXPECT_EQ(b.kernel.heapEnd, 0x01E00000u);
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] SetupHeap(0x00300000..0x01E00000)");
}

TEST(EeKernelSyscalls, SetGsCrtSwitchesTheVideoTiming) {
  KernelBench b;
  b.mem.timers.cycles = 1000;
  b.call(0x02, 1, 2, 0);  // NTSC
  EXPECT_TRUE(b.mem.timers.ntsc);
  EXPECT_EQ(b.mem.timers.framePeriod, EeTimers::kNtsc.framePeriod);
  EXPECT_EQ(b.mem.timers.nextVblankStart, 1000 + EeTimers::kNtsc.framePeriod);
  b.mem.timers.cycles = 2000;
  b.call(0x02, 1, 2, 0);  // the same mode again: nothing moves
  EXPECT_EQ(b.mem.timers.nextVblankStart, 1000 + EeTimers::kNtsc.framePeriod);
  b.call(0x02, 1, 7, 0);  // not a mode
  EXPECT_TRUE(b.mem.timers.ntsc);
  b.call(0x02, 1, 3, 0);  // PAL
  EXPECT_FALSE(b.mem.timers.ntsc);
  EXPECT_EQ(b.mem.timers.nextVblankStart, 2000 + EeTimers::kPal.framePeriod);
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] SetGsCrt(1, 3, 0)");
}

TEST(EeKernelSyscalls, ConfigurationCalls) {
  KernelBench b;
  b.s.gpr[KernelBench::kV0].ud[0] = 0x1234;
  b.call(0x4B, 0x5000);
  EXPECT_EQ(b.word(0x5000), 0x12000u);
  for (uint32_t number : {0x4Au, 0x6Fu, 0x64u, 0x68u, 0x78u, 0x73u}) {
    EXPECT_EQ(b.call(number), 0x1234) << "v0 unchanged by 0x" << std::hex << number;
  }
  EXPECT_EQ(b.call(0x7F), 0x2000000);
  EXPECT_EQ(b.call(0x76), kInvalid);
  EXPECT_EQ(b.call(0x7C), kInvalid);
  EXPECT_EQ(b.call(0x7E), 0);
  EXPECT_EQ(b.call(0x6B), 0);
  EXPECT_EQ(b.call(0x2F), 1);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
}

TEST(EeKernelSyscalls, GetOsdConfigParam2ZeroFillsAndStopsAtTheEndOfMemory) {
  KernelBench b;
  b.writeWords(0x5000, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  b.call(0x6E, 0x5002, 6);
  EXPECT_EQ(b.word(0x5000), 0x0000FFFFu);
  EXPECT_EQ(b.word(0x5004), 0u);
  EXPECT_EQ(b.word(0x5008), 0xFFFFFFFFu);
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] GetOsdConfigParam2(6 bytes)");
  // A length from the game that runs past RAM ends at the first unmapped byte.
  const uint64_t stores = b.mem.stores;
  b.call(0x6E, Memory::kRamSize - 16, 0xFFFFFFFF);
  EXPECT_EQ(b.mem.error, "write8 to unmapped 0x02000000");
  EXPECT_EQ(b.mem.stores - stores, 17u);
}

}  // namespace
