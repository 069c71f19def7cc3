// The IOP kernel running the R3000 functions of iop-kernel as threads and
// callbacks: the scheduler's order, IOP time and its steps, hardware timers,
// SPU2 callbacks, interrupt handlers and runThreads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/cpu.h"
#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;
using Trace = std::vector<u32>;

// EE cycles per advance in the scheduling tests; 8000 of them give a budget of 2,000 IOP steps.
constexpr u64 kUpdate = 8000;  // EE cycles: a budget of 2,000 steps

// A semaphore made as thsemap#4 makes it; its id.
u32 semaphore(IopKernelMachine& x, s32 count, s32 max) {
  // The semaphore's id is its 1-based index: the size of the list after the push.
  x.k.semaphores.push_back({true, count, max, {}});
  return static_cast<u32>(x.k.semaphores.size());
}

TEST(IopKernel, SchedulingOrder) {
  struct Case {
    const char* what;
    std::function<void(IopKernelMachine&)> run;
    Trace expected;
  };
  // Each case runs on a fresh machine; the trace is the list of values the threads noted, in
  // order.
  const Case cases[] = {
      {"two of priority 8 run in the order they were made ready",
       [](IopKernelMachine& x) {
         x.started("note_and_return", 8, 2);
         x.started("note_and_return", 8, 1);
         x.advance(kUpdate);
       },
       {2, 1}},
      {"a third of priority 8 started by the first does not preempt it",
       [](IopKernelMachine& x) {
         const int third = x.thread("note_and_return", 8);
         // The third thread is made but not started; start_then_note gets its 1-based id as its
         // argument.
         x.started("start_then_note", 8, static_cast<u32>(third) + 1);
         x.advance(kUpdate);
       },
       {1, 2, 10}},
      {"priority 7 woken by a signal runs before the signaller's next instruction",
       [](IopKernelMachine& x) {
         // Count 0 with max 1, so the waiter blocks until the signal.
         const u32 s = semaphore(x, 0, 1);
         x.started("wait_then_note", 7, s);
         x.started("signal_between", 8, s);
         x.advance(kUpdate);
       },
       {1, 7, 0, 2}},
      {"priority 9 woken by a signal waits for the signaller",
       [](IopKernelMachine& x) {
         const u32 s = semaphore(x, 0, 1);
         x.started("wait_then_note", 9, s);
         x.started("signal_between", 8, s);
         x.advance(kUpdate);
       },
       {1, 2, 7, 0}},
      {"one readied in a handler runs when the handler has returned",
       [](IopKernelMachine& x) {
         // 400 loops outlast one update's 2,000 steps, so the spinner is still running when the
         // interrupt is queued.
         x.setWord("spin_loops", 400);  // longer than one update's budget
         const int sleeper = x.started("sleep_then_note", 7, 7);
         x.started("spin_between", 8, 1);
         x.advance(kUpdate);
         ASSERT_EQ(x.trace(), Trace{1}) << "the spinner is still spinning";
         // Interrupt entries are handler, gp, a0 and a1, as the register test below shows; a0 is
         // the sleeper's 1-based id for the handler to wake.
         x.k.interrupts.push_back({x.fn("wake_in_handler"), 0, static_cast<u32>(sleeper) + 1, 0});
         x.advance(10 * kUpdate);
       },
       {1, 0x48, 7, 2}},
  };
  for (const Case& c : cases) {
    IopKernelMachine x;
    // placed is false until the fixture functions are built, and nothing below can run without
    // them.
    ASSERT_TRUE(x.placed) << "build the fixtures first";
    c.run(x);
    EXPECT_EQ(x.trace(), c.expected) << c.what;
    EXPECT_EQ(x.k.error, "") << c.what;
  }
}

// Steps are counted by a thread that never stops; samples by the SPU2's output.
TEST(IopKernel, TimeSteps) {
  struct Case {
    u64 delta;
    u64 steps;
    size_t samples;
    u64 remainder;
  };
  const Case cases[] = {
      {4095, 0, 0, 0},                  // too soon: nothing moves
      {8000, 2000, 1, 1856},            // 8,000 / 8 + 1,000 steps, one sample, 1,856 cycles kept
      {15'992'000, 2'000'000, 2602, 5312},
      {16'000'000, 2'000'000, 2604, 1024},
  };
  for (const Case& c : cases) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    std::vector<s16> samples;
    x.k.spu2.output = &samples;
    x.started("spin_forever", 8, 0);
    x.advance(c.delta);
    EXPECT_EQ(x.k.instructions, c.steps) << c.delta;
    // Samples are stereo, so each one is two values in the output.
    EXPECT_EQ(samples.size(), 2 * c.samples) << c.delta;
    EXPECT_EQ(x.k.sampleRemainder, c.remainder) << c.delta;
    // An advance below kMinStep (the 4095 case) is skipped whole, so lastUpdate stays 0.
    EXPECT_EQ(x.k.lastUpdate, c.delta < IopKernel::kMinStep ? 0 : c.delta) << c.delta;
  }
}

// Firing k of a timer started at S comes at S + k × compare × prescale × 8;
// at most 64 run in one update, and a timer that far behind counts on from
// the update's time.
TEST(IopKernel, TimerFiringsFollowTheClosedForm) {
  for (const u32 prescale : {1u, 3u, 256u}) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    x.cycles() = 123'456;
    // timrman function 4 makes a timer with the prescale in its third argument and answers its id;
    // 20 sets compare 100, the handler and its argument; 23 starts it.
    const u32 id = x.call("timrman", 4, {0, 0, prescale});
    x.call("timrman", 20, {id, 100, x.fn("timer_tick"), 0x55});
    x.call("timrman", 23, {id});
    const u64 start = x.cycles();
    // E.g. prescale 3 gives 100 × 3 × 8 = 2400 cycles per firing.
    const u64 period = 100ull * prescale * 8;
    const u64 deltas[] = {4096, 4096, 9000, 50'000, 123'457, 4096, 700'000};
    u64 before = 0;
    for (const u64 d : deltas) {
      x.advance(d);
      const u64 fired = (x.cycles() - start) / period;
      // More than 64 firings due in one advance hit the cap, and the closed form no longer holds,
      // so the loop stops there.
      if (fired - before > 64) break;  // the cap's case follows
      EXPECT_EQ(x.trace().size(), fired) << prescale << " at " << x.cycles();
      EXPECT_EQ(x.k.timers[id - 1].nextFire, start + (fired + 1) * period) << prescale;
      before = fired;
    }
    // Each prescale must have checked at least three firings before any cap.
    EXPECT_GT(before, 2u) << prescale;
  }
}

TEST(IopKernel, TimerEvery800CyclesStopsOnZeroAndCapsItsRunsAfterAPause) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const u32 id = x.call("timrman", 4, {0, 0, 1});
  // Prescale 1 with compare 100 fires every 800 cycles, so 8000 cycles give 10 firings.
  x.call("timrman", 20, {id, 100, x.fn("timer_tick"), 9});
  x.call("timrman", 23, {id});
  x.advance(8000);
  EXPECT_EQ(x.trace().size(), 10u) << "every 800 cycles";
  // timer_result is what the handler returns; 0 makes the next firing the last and leaves the
  // timer inactive.
  x.setWord("timer_result", 0);
  x.advance(8000);
  EXPECT_EQ(x.trace().size(), 11u) << "the run that returns 0 is the last";
  EXPECT_FALSE(x.k.timers[id - 1].active);

  x.setWord("timer_result", 100);
  x.call("timrman", 23, {id});
  // 1,000,000 cycles hold 1250 periods, but only 64 run, and nextFire is set to the time of this
  // update.
  x.advance(1'000'000);
  EXPECT_EQ(x.trace().size(), 11u + 64) << "64 runs, then on from now";
  EXPECT_EQ(x.k.timers[id - 1].nextFire, x.cycles());
  x.advance(4096);
  EXPECT_EQ(x.trace().size(), 11u + 64 + 6) << "at the pause's end, then 5 periods of 800";
  // The first of the 6 firings came at the previous update's time, the other 5 at 800-cycle steps
  // within the 4096 cycles, so the next is 6 × 800 after that previous time.
  EXPECT_EQ(x.k.timers[id - 1].nextFire, x.cycles() - 4096 + 6 * 800);
}

TEST(IopKernel, FiveHalfBuffersInOneUpdateGiveFourCallbacks) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  Spu2::Stream& s = x.k.spu2.streams[1];
  s.active = true;
  s.size = 1024;
  // 640 stereo samples of 4 bytes are 2560 bytes: five halves of 512 bytes in a 1024-sample
  // stream.
  s.position = 640;  // 640 stereo samples of 4 bytes: five halves of 512 bytes
  x.k.transferHandler[1] = x.fn("note_arguments");
  x.k.transferArg[1] = 0x77;
  x.advance(4096);  // too short to mix a sample
  EXPECT_EQ(x.trace(), (Trace{1, 0x77, 1, 0x77, 1, 0x77, 1, 0x77}));
  EXPECT_EQ(x.k.halfBlocks[1], 5u) << "the fifth half passes without a callback";
  // With one more sample mixed, 768 × 4 = 3072 bytes make the sixth half.
  s.position = 767;  // one sample more is mixed next: the sixth half
  x.advance(4096);
  EXPECT_EQ(x.trace().size(), 10u);
  EXPECT_EQ(x.k.halfBlocks[1], 6u);
}

TEST(IopKernel, SpuIrqQueuesItsCallbackAndIsCleared) {
  struct Case {
    bool callbackForm;
    bool handler;
    Trace expected;
  };
  // In callback form the handler gets 0 first and otherwise the flags (3); with no handler nothing
  // runs. In every case the flags are cleared.
  const Case cases[] = {{true, true, {0, 0x99}}, {false, true, {3, 0x99}}, {false, false, {}}};
  for (const Case& c : cases) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    x.k.spu2.irqFlags = 3;
    x.k.spuIrqHandler = c.handler ? x.fn("note_arguments") : 0;
    x.k.spuIrqArg = 0x99;
    x.k.spuIrqCallbackForm = c.callbackForm;
    x.advance(4096);
    EXPECT_EQ(x.trace(), c.expected) << c.callbackForm << c.handler;
    EXPECT_EQ(x.k.spu2.irqFlags, 0u);
  }
}

TEST(IopKernel, AHandlerStartsWithItsArgumentsGpAndTheInterruptStack) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  x.k.interrupts.push_back({x.fn("record_registers"), 0x1234, 5, 6});
  x.advance(4096);
  // registers_seen holds a0, a1, gp, the stack pointer and ra, in that order.
  EXPECT_EQ(x.m.words(x.fn("registers_seen"), 5),
            (std::vector<u32>{5, 6, 0x1234, x.k.interruptStack, x.k.callbackReturnTrampoline}));
}

TEST(IopKernel, ARunawayHandlerStopsTheRun) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const u32 handler = x.fn("spin_forever");
  // A handler that never returns stops the run with kUnimplemented and leaves inInterrupt cleared.
  x.k.interrupts.push_back({handler, 0, 0, 0});
  x.advance(4096);
  const std::string expected =
      text::format("IOP interrupt handler 0x{:08X} did not return [IOP pc 0x00000000, ra 0x00000000]", handler);
  EXPECT_EQ(x.m.cpu.stopReason, StopReason::kUnimplemented);
  EXPECT_EQ(x.m.cpu.stopDetail, expected);
  EXPECT_FALSE(x.k.inInterrupt);
}

TEST(IopKernel, AThreadThatReturnsIsDormantAndCanStartAgain) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int t = x.started("note_and_return", 8, 3);
  x.advance(kUpdate);
  EXPECT_EQ(x.k.threads[t].state, IopThreadState::kDormant);
  EXPECT_EQ(x.k.current, -1);
  // A dormant thread can be started again with a new argument, here 4, which it notes after the 3
  // of its first run.
  x.k.startThread(t, 4, 0);
  x.advance(kUpdate);
  EXPECT_EQ(x.trace(), (Trace{3, 4}));
}

TEST(IopKernel, RunThreads) {
  struct Case {
    const char* function;
    bool finishes;
    u32 v0;
  };
  // A delayed thread wakes at once when nothing else can run; a sleeping
  // one waits for ever.
  const Case cases[] = {{"delay_then_return", true, 5}, {"note_and_return", true, 1'000'000}, {"sleep_forever", false, 0}};
  for (const Case& c : cases) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    const int t = x.started(c.function, 8, 1'000'000);
    EXPECT_EQ(x.k.runThreads(100'000, t), c.finishes) << c.function;
    if (c.finishes) {
      EXPECT_EQ(x.k.threads[t].context.gpr[IopRegs::kV0], c.v0) << c.function;
    }
    // runThreads uses IOP steps only and leaves the EE cycle counter at 0.
    EXPECT_EQ(x.cycles(), 0u) << "no EE time passes";
  }
}

TEST(IopKernel, RunThreadsStopsAtItsBudget) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int t = x.started("spin_forever", 8, 0);
  // spin_forever never finishes, and exactly the 5,000-step budget is spent.
  EXPECT_FALSE(x.k.runThreads(5000, t));
  EXPECT_EQ(x.k.instructions, 5000u);
}

}  // namespace
