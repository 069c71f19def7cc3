// Interrupt handlers and the tick: registration and the mask calls, delivery
// as EE code with the handler's registers and the exact resume of the
// interrupted context, handler order, the DMAC before the INTC, the Status
// conditions, the vsync flag, and the idle skip with its stop.
#include <gtest/gtest.h>

#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kBody = 0x00200000;
constexpr uint32_t kHandler = 0x00210000;
constexpr uint32_t kRecord = 0x3000;   // log_handler: a0, a1, a2, sp, ra, Status
constexpr uint32_t kLogCount = 0x30FC;  // log_handler: number of entries
constexpr uint32_t kLog = 0x3100;       // log_handler: the arguments, in call order
constexpr uint32_t kVblankBit = 1u << 2;

// A bench whose thread 1 counts in count_loop, with log_handler placed.
struct Interrupted : KernelBench {
  Interrupted() {
    place("count_loop", kBody);
    place("log_handler", kHandler);
  }
  // Sends the CPU into the loop (after the set-up calls, which move pc).
  void enterLoop(int stepsInside) {
    s.pc = kBody;
    s.npc = kBody + 4;
    steps(stepsInside);
  }
  // Moves the clock to the next vblank start and ticks.
  void vblankTick() {
    mem.timers.cycles = std::max(mem.timers.cycles, mem.timers.nextVblankStart);
    kernel.tick();
  }
  // Runs handler code until the delivery has ended.
  void finishDelivery() {
    for (int i = 0; i < 400 && kernel.inHandler; ++i) step();
    EXPECT_FALSE(kernel.inHandler) << "the handlers did not return";
  }
  std::vector<uint32_t> log() {
    std::vector<uint32_t> entries;
    for (uint32_t i = 0; i < word(kLogCount); ++i) entries.push_back(word(kLog + 4 * i));
    return entries;
  }
};

void expectSameState(const CpuState& a, const CpuState& b) {
  EXPECT_EQ(a.pc, b.pc);
  EXPECT_EQ(a.npc, b.npc);
  for (int r = 0; r < 32; ++r) {
    EXPECT_EQ(a.gpr[r].ud[0], b.gpr[r].ud[0]) << "gpr " << r;
    EXPECT_EQ(a.gpr[r].ud[1], b.gpr[r].ud[1]) << "gpr " << r << " upper half";
  }
  EXPECT_EQ(a.hi.ud[0], b.hi.ud[0]);
  EXPECT_EQ(a.lo.ud[0], b.lo.ud[0]);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(a.cop0[r], b.cop0[r]) << "cop0 " << r;
  EXPECT_EQ(a.callStack.size(), b.callStack.size());
}

TEST(EeKernelInterrupts, HandlerIdsAndOrderAndRemoval) {
  KernelBench b;
  EXPECT_EQ(b.call(0x10, 2, 0x00210000, 0, 1), 1);
  EXPECT_EQ(b.call(0x10, 2, 0x00220000, 0xFFFFFFFF, 2), 2);  // a2 < 0: last
  EXPECT_EQ(b.call(0x10, 3, 0x00230000, 5, 3), 3);           // a2 >= 0: first
  EXPECT_EQ(b.call(0x12, 5, 0x00240000, 0, 4), 4) << "one id counter for both lists";
  ASSERT_EQ(b.kernel.intcHandlers.size(), 3u);
  EXPECT_EQ(b.kernel.intcHandlers[0].id, 3);
  EXPECT_EQ(b.kernel.intcHandlers[1].id, 1);
  EXPECT_EQ(b.kernel.intcHandlers[2].id, 2);
  EXPECT_EQ(b.kernel.intcHandlers[2].arg, 2u);
  EXPECT_EQ(b.kernel.intcHandlers[2].handler, 0x00220000u);
  EXPECT_EQ(b.call(0x11, 2, 1), 1) << "one handler of cause 2 left";
  EXPECT_EQ(b.call(0x11, 2, 3), 1) << "id 3 has cause 3: nothing removed";
  EXPECT_EQ(b.call(0x13, 5, 4), 0);
  EXPECT_TRUE(b.kernel.dmacHandlers.empty());
  EXPECT_EQ(b.kernel.recentSyscalls().front(), "[t1] AddIntcHandler(2, 0x00210000 -> 1)");
  EXPECT_EQ(b.kernel.recentSyscalls()[3], "[t1] AddDmacHandler(5, 0x00240000 -> 4)");
}

TEST(EeKernelInterrupts, MaskCallsAnswerWhetherTheBitWasClear) {
  KernelBench b;
  const struct {
    uint32_t enable, disable;
    uint32_t* mask;
    uint32_t past;  // first number past the causes or channels
  } kinds[] = {
      {0x14, 0x15, &b.mem.timers.iMask, 15},
      {0x1A, 0x1B, &b.mem.timers.iMask, 15},
      {0x16, 0x17, &b.mem.timers.dmacMask, 16},
      {0x1C, 0x1D, &b.mem.timers.dmacMask, 16},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(testing::Message() << "enable 0x" << std::hex << k.enable);
    *k.mask = 0;
    EXPECT_EQ(b.call(k.enable, 2), 1);
    EXPECT_EQ(*k.mask, 4u);
    EXPECT_EQ(b.call(k.enable, 2), 0);
    EXPECT_EQ(b.call(k.disable, 2), 0);
    EXPECT_EQ(*k.mask, 0u);
    EXPECT_EQ(b.call(k.disable, 2), 1);
    EXPECT_EQ(b.call(k.enable, k.past - 1), 1);
    EXPECT_EQ(*k.mask, 1u << (k.past - 1));
    EXPECT_EQ(b.call(k.enable, k.past), 1);
    EXPECT_EQ(b.call(k.disable, k.past), 1);
    EXPECT_EQ(*k.mask, 1u << (k.past - 1)) << "numbers past the last change nothing";
  }
}

// A vblank start taken in the loop, after 1, 2 (a branch pending: the delay
// slot is next) and 3 instructions: the handler starts with its registers,
// and after its return the thread goes on exactly where it was.
TEST(EeKernelInterrupts, TheHandlerRunsAsEeCodeAndTheThreadResumesExactly) {
  for (int inside : {1, 2, 3}) {
    SCOPED_TRACE(inside);
    Interrupted b;
    b.call(0x10, 2, kHandler, 0, 0xA5);
    b.call(0x14, 2);
    b.s.gpr[KernelBench::kS0].ud[0] = 100;
    b.s.gpr[KernelBench::kT0].ud[0] = 0x1111;  // t0-t2: the handler clobbers them
    b.s.gpr[KernelBench::kT1].ud[1] = 0x2222;  // an upper half, which 64-bit code cannot reach
    b.s.lo.ud[0] = 0x3333;
    b.enterLoop(inside);
    b.s.callStack.push_back({0x00400000, 0x00100010});
    const CpuState before = b.s;
    if (inside == 2) {
      ASSERT_NE(before.npc, before.pc + 4);
    }

    b.vblankTick();
    ASSERT_TRUE(b.kernel.inHandler);
    EXPECT_EQ(b.kernel.interrupts[2], 1u);
    EXPECT_EQ(b.mem.timers.iStat & kVblankBit, 0u);
    EXPECT_EQ(b.s.pc, kHandler);
    EXPECT_EQ(b.s.npc, kHandler + 4);
    EXPECT_EQ(b.reg(KernelBench::kA0), 2u);
    EXPECT_EQ(b.reg(KernelBench::kA1), 0xA5u);
    EXPECT_EQ(b.reg(KernelBench::kA2), 0u);
    EXPECT_EQ(b.reg(KernelBench::kSp), 0xFFFFFFFF80068000u);
    EXPECT_EQ(b.reg(KernelBench::kRa), 0xFFFFFFFF80001030u);
    EXPECT_EQ(b.s.cop0[CpuState::kCop0Status], CpuState::kStatusAtReset | 2);
    EXPECT_TRUE(b.s.callStack.empty());
    EXPECT_EQ(b.reg(KernelBench::kS0), before.gpr[KernelBench::kS0].ud[0]) << "other registers as interrupted";

    b.finishDelivery();
    expectSameState(b.s, before);
    EXPECT_EQ(b.kernel.current, 1);
    // What the handler saw, as it stored it.
    const uint32_t seen[] = {2, 0xA5, 0, 0x80068000, 0x80001030, CpuState::kStatusAtReset | 2};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(b.word(kRecord + 4 * i), seen[i]) << "record " << i;
    EXPECT_EQ(b.log(), std::vector<uint32_t>{0xA5});
    // And the thread counts on.
    const uint64_t s0 = b.reg(KernelBench::kS0);
    b.steps(6);
    EXPECT_EQ(b.reg(KernelBench::kS0), s0 + 2);
  }
}

TEST(EeKernelInterrupts, DmacHandlersRunBeforeIntcHandlersInListOrder) {
  Interrupted b;
  b.call(0x10, 2, kHandler, 0, 0x21);           // cause 2
  b.call(0x10, 2, kHandler, 0xFFFFFFFF, 0x22);  // cause 2, last
  b.call(0x10, 2, kHandler, 0, 0x20);           // cause 2, first
  b.call(0x10, 3, kHandler, 0, 0x30);           // vblank end: not due
  b.call(0x12, 5, kHandler, 0, 0x50);           // DMAC channel 5
  b.call(0x12, 6, kHandler, 0, 0x60);           // DMAC channel 6: not raised
  b.call(0x14, 2);
  b.call(0x14, 3);
  b.call(0x16, 5);
  b.call(0x16, 6);
  b.enterLoop(1);
  b.mem.timers.dmacStat = 1u << 5;
  b.vblankTick();
  b.finishDelivery();
  EXPECT_EQ(b.log(), (std::vector<uint32_t>{0x50, 0x20, 0x21, 0x22}));
  EXPECT_EQ(b.kernel.interrupts[1], 1u) << "DMAC deliveries count under cause 1";
  EXPECT_EQ(b.kernel.interrupts[2], 1u);
  EXPECT_EQ(b.kernel.interrupts[3], 0u);
  EXPECT_EQ(b.mem.timers.dmacStat, 0u);
  EXPECT_EQ(b.s.pc, kBody + 4);
}

TEST(EeKernelInterrupts, ACauseWithoutHandlerIsAcknowledgedAndCounted) {
  Interrupted b;
  b.call(0x14, 2);
  b.call(0x14, 3);
  b.enterLoop(1);
  b.mem.timers.cycles = b.mem.timers.nextVblankEnd;  // both edges
  b.kernel.tick();
  EXPECT_FALSE(b.kernel.inHandler);
  EXPECT_EQ(b.kernel.interrupts[2], 1u);
  EXPECT_EQ(b.kernel.interrupts[3], 1u);
  EXPECT_EQ(b.mem.timers.iStat & 0xC, 0u);
  EXPECT_EQ(b.s.pc, kBody + 4);
}

// Interrupts are taken only with IE = 1, EXL = 0, ERL = 0 and EIE = 1; a
// cause that is not taken stays pending and is delivered once they allow it.
TEST(EeKernelInterrupts, NothingIsDeliveredUnlessStatusAllowsIt) {
  const struct {
    uint32_t status;
    const char* why;
  } blocked[] = {
      {CpuState::kStatusAtReset & ~r5900::status::kEie, "DI"},
      {CpuState::kStatusAtReset & ~1u, "IE clear"},
      {CpuState::kStatusAtReset | 2, "EXL"},
      {CpuState::kStatusAtReset | 4, "ERL"},
  };
  for (const auto& c : blocked) {
    SCOPED_TRACE(c.why);
    Interrupted b;
    b.call(0x10, 2, kHandler, 0, 0x77);
    b.call(0x14, 2);
    b.enterLoop(1);
    b.s.cop0[CpuState::kCop0Status] = c.status;
    b.vblankTick();
    EXPECT_FALSE(b.kernel.inHandler);
    EXPECT_EQ(b.kernel.interrupts[2], 0u);
    EXPECT_EQ(b.mem.timers.iStat & kVblankBit, kVblankBit);
    b.kernel.tick();
    EXPECT_FALSE(b.kernel.inHandler);
    b.s.cop0[CpuState::kCop0Status] = CpuState::kStatusAtReset;  // EI
    b.kernel.tick();
    EXPECT_TRUE(b.kernel.inHandler);
    b.finishDelivery();
    EXPECT_EQ(b.log(), std::vector<uint32_t>{0x77});
  }
}

TEST(EeKernelInterrupts, AHandlerThatNeverReturnsHoldsBackFurtherDeliveries) {
  Interrupted b;
  b.call(0x10, 2, kBody, 0, 0);  // the counting loop as a handler: it never returns
  b.call(0x14, 2);
  b.enterLoop(1);
  b.vblankTick();
  ASSERT_TRUE(b.kernel.inHandler);
  b.steps(30);
  b.vblankTick();
  EXPECT_EQ(b.kernel.interrupts[2], 1u);
  EXPECT_EQ(b.mem.timers.iStat & kVblankBit, kVblankBit);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
}

TEST(EeKernelInterrupts, TheVsyncFlagIsFilledAtTheNextVblankStartOnce) {
  Interrupted b;
  b.call(0x14, 2);
  b.call(0x73, 0x3200, 0x320B);  // the data address is taken down to 8 bytes
  b.enterLoop(1);
  b.vblankTick();
  EXPECT_EQ(b.word(0x3200), 1u);
  EXPECT_EQ(b.mem.read<uint64_t>(0x3208), 0x551B2008u) << "FIELD toggled and VSINT set by the vblank start";
  EXPECT_EQ(b.kernel.vsyncFlag, 0u);
  EXPECT_EQ(b.kernel.vsyncData, 0u);
  b.mem.write<uint32_t>(0x3200, 0);
  b.vblankTick();
  EXPECT_EQ(b.word(0x3200), 0u) << "disarmed after one delivery";
  EXPECT_EQ(b.kernel.interrupts[2], 2u);
}

TEST(EeKernelInterrupts, GsImrCalls) {
  KernelBench b;
  std::vector<uint64_t> seen;
  b.mem.timers.onImrWrite = [&] { seen.push_back(b.mem.timers.gsImr); };
  EXPECT_EQ(b.call(0x70), 0x7F00);
  b.call(0x71, 0x80007700);
  EXPECT_EQ(seen, std::vector<uint64_t>{0x7F00}) << "called before the new value is stored";
  EXPECT_EQ(b.mem.timers.gsImr, 0x80007700u);
  EXPECT_EQ(static_cast<uint64_t>(b.call(0x70)), 0xFFFFFFFF80007700u);
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] GsPutIMR(0x80007700)");
}

// Every thread waiting: the tick moves the clock to the next event and
// delivers it, or stops the run when no event can come.
struct AllWaiting : Interrupted {
  AllWaiting() {
    const int64_t sema = createSema(0);
    call(0x44, static_cast<uint32_t>(sema));
  }
};

TEST(EeKernelIdle, NoEventSourceStopsTheRunWithTheThreadReport) {
  AllWaiting b;
  ASSERT_EQ(b.kernel.current, 0);
  const uint64_t cycles = b.mem.timers.cycles;
  b.kernel.tick();
  EXPECT_EQ(b.cpu.stopReason, StopReason::kIdle);
  EXPECT_EQ(b.cpu.stopDetail,
            "cpu idle\n"
            "thread 1 prio 0 entry 0x00100000 waiting sema 1 pc=0x00100008\n"
            "every thread is waiting and no interrupt source is enabled\n");
  EXPECT_EQ(b.mem.timers.cycles, cycles);
  EXPECT_EQ(b.sif.updates, 1);
}

TEST(EeKernelIdle, TheClockJumpsToTheNextVblankStartAndItsHandlerRuns) {
  AllWaiting b;
  b.call(0x10, 2, kHandler, 0, 0x99);  // made from the idle loop as a handler would
  b.call(0x14, 2);
  b.s.pc = EeKernel::kIdleLoop;
  b.s.npc = EeKernel::kIdleLoop + 4;
  b.kernel.tick();
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(b.mem.timers.cycles, EeTimers::kPal.framePeriod);
  EXPECT_EQ(b.mem.timers.frames, 1u);
  EXPECT_TRUE(b.kernel.inHandler);
  b.finishDelivery();
  EXPECT_EQ(b.log(), std::vector<uint32_t>{0x99});
  EXPECT_EQ(b.s.pc, EeKernel::kIdleLoop) << "back to the idle loop";
}

TEST(EeKernelIdle, AnEventSourceOfTheIopSideIsAnEventToo) {
  AllWaiting b;
  b.mem.timers.eventSources.push_back([] { return uint64_t{123456}; });
  b.kernel.tick();
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(b.mem.timers.cycles, 123456u);
  b.mem.timers.cycles = 200000;
  b.kernel.tick();
  EXPECT_EQ(b.mem.timers.cycles, 200000u) << "never backwards";
}

// A cause that is already pending and unmasked while every thread waits is
// delivered at this tick: the clock does not jump over it to the next event,
// and the run does not stop although no further event would come.
TEST(EeKernelIdle, APendingCauseIsDeliveredBeforeAnyIdleSkip) {
  const struct {
    uint32_t cause;
    const char* why;
  } pending[] = {
      {2, "a vblank start a game read of I_STAT raised between ticks"},
      {9, "a timer cause whose timer counts no more"},
  };
  for (const auto& p : pending) {
    SCOPED_TRACE(p.why);
    AllWaiting b;
    b.call(0x10, p.cause, kHandler, 0, 0x42);
    b.call(0x14, p.cause);
    b.s.pc = EeKernel::kIdleLoop;
    b.s.npc = EeKernel::kIdleLoop + 4;
    b.mem.timers.cycles = 1000;
    b.mem.timers.iStat |= 1u << p.cause;
    b.kernel.tick();
    EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
    EXPECT_EQ(b.mem.timers.cycles, 1000u);
    EXPECT_EQ(b.mem.timers.frames, 0u);
    EXPECT_TRUE(b.kernel.inHandler);
    b.finishDelivery();
    EXPECT_EQ(b.log(), std::vector<uint32_t>{0x42});
  }
}

TEST(EeKernelIdle, APendingDmacChannelIsDeliveredBeforeAnyIdleSkip) {
  AllWaiting b;
  b.call(0x12, 9, kHandler, 0, 0x90);
  b.call(0x16, 9);
  b.s.pc = EeKernel::kIdleLoop;
  b.s.npc = EeKernel::kIdleLoop + 4;
  b.mem.timers.dmacStat = 1u << 9;
  b.kernel.tick();
  EXPECT_EQ(b.mem.timers.cycles, 0u);
  b.finishDelivery();
  EXPECT_EQ(b.log(), std::vector<uint32_t>{0x90});
}

// A handler that signals the semaphore a thread waits on: the thread runs
// again once the delivery ends.
TEST(EeKernelIdle, AHandlerThatSignalsWakesTheWaitingThread) {
  AllWaiting b;
  // log_handler's return goes through the stub; signal from the handler's
  // context the way iSignalSema does, then let it finish.
  b.call(0x10, 2, kHandler, 0, 1);
  b.call(0x14, 2);
  b.s.pc = EeKernel::kIdleLoop;
  b.s.npc = EeKernel::kIdleLoop + 4;
  b.kernel.tick();
  ASSERT_TRUE(b.kernel.inHandler);
  b.call(0u - 0x43, 1);  // iSignalSema(1) from inside the handler
  EXPECT_EQ(b.kernel.current, 0) << "no switch while the handler runs";
  b.finishDelivery();
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.s.pc, 0x00100008u);
  EXPECT_EQ(b.reg(KernelBench::kV0), 1u) << "WaitSema returns the id";
}

}  // namespace
