// Whole R5900 programs of ours (tests/fixtures/kernel) run headless through
// the run loop under the EE kernel: threads, semaphores, interrupt handlers,
// the set-up calls and user system calls as the game uses them, and the two
// ends of idleness (the clock jumps to the next event, or the run stops).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ee/elf_loader.h"
#include "common/format.h"
#include "gs/graphics.h"
#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kResults = 0x000F0000;
constexpr uint64_t kMaxInstructions = 20'000'000;

// A machine that has loaded fixtures/<name>.elf and booted it; run() goes
// until a stop reason is set.
struct ProgramRun {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Memory& mem = *memory;
  Graphics graphics{mem};  // the DMA controller lives behind the register bus
  Cpu cpu{mem};
  RecordingSif sif{cpu};
  EeKernel kernel{cpu};
  ElfImage elf;

  explicit ProgramRun(const std::string& name) {
    mem.graphics = &graphics;
    const std::filesystem::path path = std::filesystem::path(VELMIRE_FIXTURE_DIR) / (name + ".elf");
    std::ifstream file(path, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    EXPECT_TRUE(loadElf(bytes, mem, elf, error)) << path << ": " << error;
    cpu.kernel = &kernel;
    kernel.sif = &sif;
    kernel.boot(elf.entry, KernelBench::kBootPath);
  }

  void run() { cpu.run(kMaxInstructions); }
  uint32_t result(uint32_t index) { return mem.read<uint32_t>(kResults + 4 * index); }
  std::vector<uint32_t> results(uint32_t from, uint32_t count) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i) values.push_back(result(from + i));
    return values;
  }
  void expectExit(uint32_t number = 0x04) {
    EXPECT_EQ(cpu.stopReason, StopReason::kGameExited) << cpu.stopDetail;
    EXPECT_EQ(cpu.stopDetail, text::format("syscall 0x{:02X}", number));
  }
};

TEST(KernelPrograms, AWorkerWokenByTheVblankHandlerForThreeFrames) {
  ProgramRun p("kernel-vblank");
  p.run();
  p.expectExit();
  EXPECT_EQ(p.results(0, 7), (std::vector<uint32_t>{2, 3, 3, 0x1234, 2, 0xBEEF, 0x600D}));
  EXPECT_EQ(p.mem.timers.frames, 3u);
  EXPECT_EQ(p.kernel.interrupts[2], 3u);
  EXPECT_GE(p.mem.timers.cycles, 3 * EeTimers::kPal.framePeriod);
  EXPECT_LT(p.cpu.executed, 10'000u) << "between vblanks the clock jumps: no instruction waits";
  // The worker's signal of `done` handed the CPU to main, of higher priority.
  EXPECT_EQ(p.kernel.current, 1);
  EXPECT_EQ(p.kernel.threads[2].status, EeThread::kReady);
  EXPECT_FALSE(p.kernel.inHandler);
}

TEST(KernelPrograms, ThreadCalls) {
  ProgramRun p("kernel-threads");
  p.run();
  p.expectExit();
  const uint32_t kMinus1 = 0xFFFFFFFF;
  EXPECT_EQ(p.results(0, 18), (std::vector<uint32_t>{1, 0, 2, 16, 5, 1, 0, 0, 16, 0, 0, 16, kMinus1, kMinus1, 10,
                                                      2, 1, 10}));
  // a starts (argument 7) and sleeps; main; a wakes (SleepThread gave its id
  // 2) and ends; main; a starts again (argument 1); main; b and c run when
  // main rotates; main.
  EXPECT_EQ(p.results(32, 10),
            (std::vector<uint32_t>{0x27, 0x11, 0x32, 0x40, 0x12, 0x21, 0x13, 0x50, 0x60, 0x14}));
  EXPECT_EQ(p.kernel.threads.size(), 5u);
}

TEST(KernelPrograms, SemaphoreCalls) {
  ProgramRun p("kernel-semaphores");
  p.run();
  p.expectExit();
  const uint32_t kMinus1 = 0xFFFFFFFF;
  EXPECT_EQ(p.results(0, 16),
            (std::vector<uint32_t>{1, 2, 3, 2, 2, kMinus1, 1, 2, 3, 0x11, 1, 1, kMinus1, 1, 3, 9}));
  EXPECT_EQ(p.results(32, 9), (std::vector<uint32_t>{0x10, 0x101, 0x11, 0x12, 0x201, 0x13, 0x14, 0x3FF, 0x15}));
}

TEST(KernelPrograms, HandlersAndDiEi) {
  ProgramRun p("kernel-interrupts");
  p.run();
  p.expectExit();
  EXPECT_EQ(p.results(0, 21), (std::vector<uint32_t>{1, 2, 3, 1, 0,  // ids, EnableIntc twice
                                                      3, 1, 2, 2,     // handler order and cause
                                                      0, 4, 3,        // nothing under DI, all after EI
                                                      2, 0, 1,        // removal, DisableIntc twice
                                                      4, 1, 1, 0x90, 9, 0x5C4A7C11}));
  EXPECT_EQ(p.kernel.interrupts[1], 1u) << "the scratchpad channel's delivery";
  EXPECT_EQ(p.graphics.dmac.transfers[9], 1u);
}

TEST(KernelPrograms, SetupCalls) {
  ProgramRun p("kernel-setup");
  p.run();
  p.expectExit();
  EXPECT_EQ(p.results(0, 16), (std::vector<uint32_t>{0x1FFFD60, 1, 1, p.result(3), 0x1FF0000, 0x1FF0000, 0x2000000,
                                                      0x7F00, 0x7700, 0x12000, 0x70000, 0x50000, 1, 1, 0x551B2008,
                                                      0}));
  const char* path = reinterpret_cast<const char*>(p.mem.hostPtr(p.result(3), 64));
  EXPECT_STREQ(path, KernelBench::kBootPath);
  EXPECT_EQ(p.kernel.threads[1].gp, 0x00130000u);
  EXPECT_TRUE(p.mem.timers.ntsc);
  EXPECT_EQ(p.mem.timers.gsImr, 0x7700u);
  // The SIF link saw the packet, with the data block already in place.
  ASSERT_EQ(p.sif.commands.size(), 1u);
  EXPECT_EQ(p.sif.commands[0].packet[0], 64);
  EXPECT_EQ(p.sif.commands[0].packet[4], 0x01);
  EXPECT_EQ(p.sif.commands[0].packet[7], 0xC0);
  EXPECT_EQ(p.sif.iopRam[0x30000 + 4], 0x01);
  EXPECT_EQ(p.sif.iopRam[0x30000 + 7], 0xDA);
  const std::vector<std::string> trace = p.kernel.recentSyscalls();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "[t1] SetupThread(gp 0x00130000, stack 0x01FF0000+0x10000, root 0x00150000)");
  EXPECT_EQ(trace.back(), "[t1] Exit/LoadExecPS2(0x00000077)");
}

TEST(KernelPrograms, AUserSystemCallRoundTrip) {
  ProgramRun p("kernel-usercall");
  p.run();
  p.expectExit();
  EXPECT_EQ(p.results(0, 4), (std::vector<uint32_t>{42, 22, 0x5E7, 0x600D}));
  EXPECT_TRUE(p.kernel.threads[1].userSyscallStack.empty());
  EXPECT_EQ(p.kernel.stackBase, 0u) << "the game's SetupThread ran instead of the kernel's";
}

TEST(KernelPrograms, EveryThreadWaitingWithNoEventSourceStopsTheRun) {
  ProgramRun p("kernel-idle-stop");
  p.run();
  EXPECT_EQ(p.cpu.stopReason, StopReason::kIdle);
  // The thread waits just after the SYSCALL of the WaitSema wrapper.
  EXPECT_EQ(p.cpu.stopDetail, text::format("cpu idle\n"
                                           "thread 1 prio 0 entry 0x{:08X} waiting sema 1 pc=0x{:08X}\n"
                                           "every thread is waiting and no interrupt source is enabled\n",
                                           p.elf.entry, p.result(0) + 8));
  EXPECT_EQ(p.result(1), 0u);
  EXPECT_EQ(p.mem.timers.frames, 0u);
}

TEST(KernelPrograms, WhileEveryThreadWaitsTheClockJumpsToTheNextVblank) {
  ProgramRun p("kernel-idle-vblank");
  p.run();
  p.expectExit();
  EXPECT_EQ(p.result(0), 2u);
  EXPECT_EQ(p.mem.timers.frames, 2u);
  EXPECT_EQ(p.mem.timers.cycles / EeTimers::kPal.framePeriod, 2u);
  EXPECT_LT(p.cpu.executed, 2'000u);
  EXPECT_EQ(p.cpu.idleSkipped, 0u) << "the kernel's tick moved the clock, not the spin-loop detection";
}

}  // namespace
