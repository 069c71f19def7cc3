// The thread, semaphore, interrupt, vblank and timer libraries' calls: their
// results and what they do to threads, semaphores and timers, called as IOP
// code calls them and run by the kernel where they block.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "iop/iop_kernel.h"
#include "iop/sif.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;
using Trace = std::vector<u32>;

// Clock cycles given to each advance in these tests. The delay test shows that a delay started in
// the first update has its wake time counted from this cycle.
constexpr u64 kUpdate = 8000;
// The scratchpad stays clear of the test program, so parameter blocks and output words written
// here never overlap its code.
constexpr u32 kBlock = 0x1F800000;  // parameter blocks go to the scratchpad

// A negative kernel result comes back from call as its 32-bit pattern, so it is compared as a u32.
// For example, -407 becomes 0xFFFFFE69.
constexpr u32 code(s32 result) { return static_cast<u32>(result); }

// Only the words at +8 (initial count) and +12 (maximum) are filled. thsemap export 4 receives the
// block's address and returns the new semaphore's id.
u32 createSemaphore(IopKernelMachine& x, u32 count, u32 max) {
  x.k.write32(kBlock + 8, count);
  x.k.write32(kBlock + 12, max);
  return x.call("thsemap", 4, {kBlock});
}

TEST(KernelHandlers, InvalidIdsGiveTheirResultCodes) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int deleted = x.thread("note_and_return", 8);
  x.k.threads[deleted].used = false;
  const u32 s = createSemaphore(x, 0, 1);
  // Deleting s leaves a stale id, which the thsemap cases below expect to be refused with -408.
  x.call("thsemap", 5, {s});
  struct Case {
    const char* library;
    s32 number;
    u32 a0;
    s32 result;
  };
  const Case cases[] = {
      {"thbase", 5, 0, -407},   {"thbase", 5, 1, -407},   {"thbase", 6, 2, -407},  {"thbase", 25, 1, -407},
      {"thbase", 26, 9, -407},  {"thbase", 14, 2, -407},  {"thbase", 14, 0, -407},  // no current thread
      {"thsemap", 5, s, -408},  {"thsemap", 6, 0, -408},  {"thsemap", 7, 2, -408}, {"thsemap", 8, s, -408},
      {"thsemap", 9, s, -408},
  };
  // Each case passes its one argument in a0 and expects the negative code as its u32 pattern.
  for (const Case& c : cases) {
    EXPECT_EQ(x.call(c.library, c.number, {c.a0}), code(c.result)) << c.library << "#" << c.number << " " << c.a0;
  }
}

// Changing the priority of a deleted record still succeeds.
TEST(KernelHandlers, PriorityOfADeletedRecordChanges) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int t = x.thread("note_and_return", 8);
  // Export 5 deletes the thread. The priority change that follows still returns 0 and writes the
  // record.
  EXPECT_EQ(x.call("thbase", 5, {static_cast<u32>(t) + 1}), 0u);
  EXPECT_EQ(x.call("thbase", 14, {static_cast<u32>(t) + 1, 20}), 0u);
  EXPECT_EQ(x.k.threads[t].priority, 20);
}

TEST(KernelHandlers, CreateThreadReadsItsParameterBlock) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  // Word 2 of the block is the entry, word 3 the stack size and word 4 the priority. Words 0 and 1
  // are left zero.
  const u32 words[] = {0, 0, 0x123450, 0x801, 30};
  for (u32 i = 0; i < 5; ++i) x.k.write32(kBlock + 4 * i, words[i]);
  // The new thread takes gp from the caller's register at creation time, so it is set before the
  // call.
  x.k.regs.gpr[IopRegs::kGp] = 0x4444;
  const u32 id = x.call("thbase", 4, {kBlock});
  // The returned id is the record's index plus one.
  const IopThread& t = x.k.threads.at(id - 1);
  EXPECT_EQ(t.entry, 0x123450u);
  EXPECT_EQ(t.stackSize, 0x810u) << "rounded up to 16";
  EXPECT_EQ(t.priority, 30);
  EXPECT_EQ(t.gp, 0x4444u);
  EXPECT_EQ(t.state, IopThreadState::kDormant);
}

TEST(KernelHandlers, SemaphoreCounts) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const u32 s = createSemaphore(x, 0, 2);
  // Export 9 polls: at count 0 it returns -419 instead of waiting.
  EXPECT_EQ(x.call("thsemap", 9, {s}), code(-419)) << "poll at 0";
  EXPECT_EQ(x.call("thsemap", 6, {s}), 0u);
  // Exports 6 and 7 each add one here (0 → 1 → 2). That is why the next signal finds the maximum
  // of 2 and returns -420.
  EXPECT_EQ(x.call("thsemap", 7, {s}), 0u);
  EXPECT_EQ(x.call("thsemap", 6, {s}), code(-420)) << "signal at the maximum";
  EXPECT_EQ(x.k.semaphores[s - 1].count, 2);
  // The poll takes the count from 2 to 1, and the wait below takes it from 1 to 0.
  EXPECT_EQ(x.call("thsemap", 9, {s}), 0u);
  EXPECT_EQ(x.call("thsemap", 8, {s}), 0u) << "a wait with count left does not block";
  EXPECT_EQ(x.k.semaphores[s - 1].count, 0);
  EXPECT_EQ(x.call("thsemap", 5, {s}), 0u);
  // Creating again after the delete reuses the freed record, so the same id comes back.
  EXPECT_EQ(createSemaphore(x, 1, 1), s) << "the free record is taken again";
}

// Two waiters are released oldest first; deleting the semaphore wakes the
// rest with -425.
TEST(KernelHandlers, WaitersWakeOldestFirstAndOnDeletion) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const u32 s = createSemaphore(x, 0, 5);
  x.started("wait_then_note", 8, s);
  x.started("wait_then_note", 8, s);
  x.started("wait_then_note", 8, s);
  x.advance(kUpdate);
  // The waiters queue holds thread indexes in the order the threads blocked.
  EXPECT_EQ(x.k.semaphores[s - 1].waiters, (std::deque<int>{0, 1, 2}));
  EXPECT_EQ(x.call("thsemap", 6, {s}), 0u);
  EXPECT_EQ(x.k.threads[0].state, IopThreadState::kReady);
  // The signal goes straight to the oldest waiter instead of raising the count.
  EXPECT_EQ(x.k.semaphores[s - 1].count, 0) << "the waiter took the signal";
  EXPECT_EQ(x.call("thsemap", 5, {s}), 0u);
  x.advance(kUpdate);
  // Each waiter's notes end with its wait's result. It is 0 for the signalled thread and -425 for
  // the two woken by the delete.
  EXPECT_EQ(x.trace(), (Trace{7, 0, 7, code(-425), 7, code(-425)}));
}

TEST(KernelHandlers, WakeupCounts) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int t = x.thread("sleep_then_note", 8);
  const u32 id = static_cast<u32>(t) + 1;
  // A wakeup sent to a thread that is not asleep is stored in wakeupCount. Export 26 stores one as
  // well, so the count reaches 2.
  EXPECT_EQ(x.call("thbase", 25, {id}), 0u) << "not asleep: counted";
  EXPECT_EQ(x.call("thbase", 26, {id}), 0u);
  EXPECT_EQ(x.k.threads[t].wakeupCount, 2);
  x.k.startThread(t, 9, 0);
  x.advance(kUpdate);
  // The sleep consumed one stored wakeup and returned at once, so 9 was noted and 2 became 1.
  EXPECT_EQ(x.trace(), Trace{9}) << "the sleep used a wakeup and returned at once";
  EXPECT_EQ(x.k.threads[t].wakeupCount, 1);

  const int sleeper = x.started("sleep_then_note", 8, 5);
  x.advance(kUpdate);
  EXPECT_EQ(x.k.threads[sleeper].state, IopThreadState::kSleep);
  // This thread is really asleep, so the wakeup releases it directly and nothing is stored.
  EXPECT_EQ(x.call("thbase", 25, {static_cast<u32>(sleeper) + 1}), 0u);
  EXPECT_EQ(x.k.threads[sleeper].wakeupCount, 0);
  x.advance(kUpdate);
  EXPECT_EQ(x.trace(), (Trace{9, 5}));
}

TEST(KernelHandlers, ThreadIdIsMinusOneInAHandler) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  // Export 20 returns the current thread's index plus one, or 0 when there is none. Inside an
  // interrupt it returns -1. intrman 23 reports whether an interrupt is in progress.
  EXPECT_EQ(x.call("thbase", 20), 0u) << "no thread current";
  x.k.current = x.thread("note_and_return", 8);
  EXPECT_EQ(x.call("thbase", 20), 1u);
  x.k.inInterrupt = true;
  EXPECT_EQ(x.call("thbase", 20), code(-1));
  EXPECT_EQ(x.call("intrman", 23), 1u);
  x.k.inInterrupt = false;
  EXPECT_EQ(x.call("intrman", 23), 0u);
}

TEST(KernelHandlers, Time) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  // Export 34 writes the cycle count divided by 8 as two words. For example, 0x5'0000'0010 / 8 =
  // 0xA000'0002, with a high word of 0.
  x.cycles() = 0x5'0000'0010;
  EXPECT_EQ(x.call("thbase", 34, {kBlock}), 0u);
  EXPECT_EQ(x.m.words(kBlock, 2), (std::vector<u32>{0xA000'0002, 0}));
  struct ToClock {
    u32 microseconds;
    u64 clock;
  };
  // Microseconds are converted to clock as µs × 36,864 / 1000 in 64 bits. For 1 µs, 36.864
  // truncates to 36.
  const ToClock toClock[] = {{1'000'000, 36'864'000}, {1, 36}, {0xFFFF'FFFF, 0xFFFF'FFFFull * 36'864 / 1000}};
  for (const ToClock& c : toClock) {
    EXPECT_EQ(x.call("thbase", 39, {c.microseconds, kBlock}), 0u);
    EXPECT_EQ(x.m.words(kBlock, 2), (std::vector<u32>{static_cast<u32>(c.clock), static_cast<u32>(c.clock >> 32)}))
        << c.microseconds;
  }
  struct ToSeconds {
    u64 clock;
    u32 seconds;
    u32 microseconds;
  };
  // Seconds are clock / 36,864,000. The remainder is converted to microseconds and truncated. For
  // 36,864,036,863 clock, the 36,863 remainder × 1000 / 36,864 gives 999.97, so 999. For
  // 0x10'0000'0000 = 68,719,476,736, that gives 1864 s with a remainder of 4,980,736, which is
  // 135,111 µs.
  const ToSeconds toSeconds[] = {
      {36'864'000, 1, 0}, {36'864'000 + 36'863, 1, 999}, {0x10'0000'0000, 1864, 135'111},
      {0x0100'0000'0000'0000, 453'487'462, 478'279},  // × 1,000 wraps at 64 bits
  };
  for (const ToSeconds& c : toSeconds) {
    x.k.write32(kBlock, static_cast<u32>(c.clock));
    x.k.write32(kBlock + 4, static_cast<u32>(c.clock >> 32));
    // The first pointer is the clock pair. The second and third receive the seconds and the
    // microseconds.
    EXPECT_EQ(x.call("thbase", 40, {kBlock, kBlock + 8, kBlock + 12}), 0u);
    EXPECT_EQ(x.m.words(kBlock + 8, 2), (std::vector<u32>{c.seconds, c.microseconds})) << c.clock;
  }
}

// 294.912 EE cycles per microsecond, counted in integers.
TEST(KernelHandlers, DelayWakesAfterItsMicroseconds) {
  struct Case {
    u32 microseconds;
    u64 cycles;
  };
  // 375 µs × 294.912 is exactly 110,592 cycles. 1 µs gives 294.912, truncated to 294.
  const Case cases[] = {{375, 110'592}, {1, 294}, {1'000'000, 294'912'000}, {0xFFFF'FFFF, 1'266'637'394'903}};
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  for (const Case& c : cases) x.started("delay_then_return", 8, c.microseconds);
  x.advance(kUpdate);
  for (size_t t = 0; t < std::size(cases); ++t) {
    EXPECT_EQ(x.k.threads[t].state, IopThreadState::kDelay);
    EXPECT_EQ(x.k.threads[t].wakeTime, kUpdate + cases[t].cycles) << cases[t].microseconds;
  }
  // 110,591 is one cycle short of thread 0's 110,592 delay.
  x.advance(110'591);
  EXPECT_EQ(x.k.threads[0].state, IopThreadState::kDelay) << "one cycle early";
  // kMinStep is added on top so the thread, once woken, also gets to run and return.
  x.advance(1 + IopKernel::kMinStep);
  EXPECT_EQ(x.k.threads[0].state, IopThreadState::kDormant) << "woke and returned";
}

TEST(KernelHandlers, VblankWaitsWakeAtTheNextVblank) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  const int t = x.started("vblank_then_note", 8, 1);
  x.advance(kUpdate);
  // Each vblank releases one wait: the thread notes 1, waits again, and notes 2 only after the
  // second vblank.
  EXPECT_EQ(x.k.threads[t].state, IopThreadState::kVblank);
  x.advance(kUpdate);
  EXPECT_EQ(x.trace(), Trace{});
  x.m.link->vblank();
  x.advance(kUpdate);
  EXPECT_EQ(x.trace(), Trace{1}) << "the start";
  EXPECT_EQ(x.k.threads[t].state, IopThreadState::kVblank);
  x.m.link->vblank();
  x.advance(kUpdate);
  EXPECT_EQ(x.trace(), (Trace{1, 2})) << "the end";
}

TEST(KernelHandlers, Timers) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  struct Prescale {
    u32 value;
    u32 kept;
  };
  // A prescale of 0 is stored as 1. Every other value, including the largest, is kept both at
  // allocation (the third argument) and at set-up (the fourth argument).
  const Prescale prescales[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {0xFFFF'FFFF, 0xFFFF'FFFF}};
  for (const Prescale& p : prescales) {
    const u32 id = x.call("timrman", 4, {0, 0, p.value});
    // Allocation appends a record, so the returned id equals the record count.
    EXPECT_EQ(id, x.k.timers.size());
    EXPECT_EQ(x.k.timers[id - 1].prescale, p.kept) << p.value << " at allocation";
    EXPECT_EQ(x.call("timrman", 22, {id, 0, 0, p.value}), 0u);
    EXPECT_EQ(x.k.timers[id - 1].prescale, p.kept) << p.value << " at set-up";
  }
  // The largest compare and prescale: the fire time is counted in 64 bits.
  const u32 id = static_cast<u32>(x.k.timers.size());
  x.k.regs.gpr[IopRegs::kGp] = 0x3333;
  EXPECT_EQ(x.call("timrman", 23, {id}), 0u);
  EXPECT_FALSE(x.k.timers[id - 1].active) << "no handler yet";
  // Export 20 installs the handler with a compare value of 0xFFFF'FFFF and records the caller's
  // gp. Only after that does export 23 make the timer active.
  EXPECT_EQ(x.call("timrman", 20, {id, 0xFFFF'FFFF, 0x1000, 7}), 0u);
  EXPECT_EQ(x.k.timers[id - 1].gp, 0x3333u);
  EXPECT_EQ(x.call("timrman", 23, {id}), 0u);
  EXPECT_TRUE(x.k.timers[id - 1].active);
  // The expected fire time is compare × prescale × 8 cycles. The prescale is the 0xFFFF'FFFF left
  // by the last loop pass.
  EXPECT_EQ(x.k.timers[id - 1].nextFire, 0xFFFF'FFFFull * 0xFFFF'FFFF * 8);
  EXPECT_EQ(x.call("timrman", 24, {id}), 0u);
  EXPECT_FALSE(x.k.timers[id - 1].active);
  EXPECT_EQ(x.call("timrman", 23, {id}), 0u);
  // Export 6 frees the timer: it becomes inactive, but its record stays in the vector.
  EXPECT_EQ(x.call("timrman", 6, {id}), 0u);
  EXPECT_FALSE(x.k.timers[id - 1].active);
  EXPECT_EQ(x.k.timers.size(), id) << "freeing keeps the record";
  for (const s32 number : {6, 20, 22, 23, 24}) EXPECT_EQ(x.call("timrman", number, {0}), 0u) << "invalid id";
}

TEST(KernelHandlers, SuspendInterruptsSavesZero) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  x.k.write32(kBlock, 0x1234);
  // The word behind the pointer is overwritten with 0, and a null pointer is accepted without an
  // error.
  EXPECT_EQ(x.call("intrman", 17, {kBlock}), 0u);
  EXPECT_EQ(x.m.words(kBlock, 1)[0], 0u);
  EXPECT_EQ(x.call("intrman", 17, {0}), 0u);
  EXPECT_EQ(x.call("intrman", 18), 0u);
  EXPECT_EQ(x.k.error, "");
}

// A handler runs on the interrupted thread's behalf: a call that would park
// that thread fails with -100 and no thread changes.
TEST(KernelHandlers, BlockingCallsFailInAHandler) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  // The spinner runs long enough between notes for the queued interrupt to fire while it is
  // current.
  x.setWord("spin_loops", 400);
  const u32 s = createSemaphore(x, 0, 1);
  const int spinner = x.started("spin_between", 8, 1);
  x.advance(kUpdate);
  ASSERT_EQ(x.k.current, spinner);
  // The handler is given s as its argument, so its blocking calls target a real semaphore.
  x.k.interrupts.push_back({x.fn("block_in_handler"), 0, s, 0});
  x.advance(10 * kUpdate);
  const u32 illegal = code(-100);
  // The handler's six results, all -100, fall between the spinner's notes. The spinner finishes
  // normally afterwards.
  EXPECT_EQ(x.trace(), (Trace{1, illegal, illegal, illegal, illegal, illegal, illegal, 1, 2}));
  EXPECT_EQ(x.k.semaphores[s - 1].waiters.size(), 0u);
  EXPECT_EQ(x.k.threads[spinner].state, IopThreadState::kDormant) << "ran on and returned";
}

// A deleted or restarted thread leaves the semaphore it waited on: the next
// signal is counted, not handed to it.
TEST(KernelHandlers, DeletedOrRestartedWaitersLeaveTheirSemaphore) {
  for (const bool restart : {false, true}) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    const u32 s = createSemaphore(x, 0, 1);
    const int t = x.started("wait_then_note", 8, s);
    x.advance(kUpdate);
    ASSERT_EQ(x.k.threads[t].state, IopThreadState::kSema);
    const u32 id = static_cast<u32>(t) + 1;
    if (restart) {
      // The restart runs note_and_return with argument 3. This is why the trace holds 3 only in
      // the restart case.
      x.k.threads[t].entry = x.fn("note_and_return");
      EXPECT_EQ(x.call("thbase", 6, {id, 3}), 0u);
    } else {
      EXPECT_EQ(x.call("thbase", 5, {id}), 0u);
      // The freed record is the one handed out next, so a fresh thread sits at the same index t.
      EXPECT_EQ(x.thread("sleep_then_note", 8), t) << "the record is reused";
    }
    EXPECT_TRUE(x.k.semaphores[s - 1].waiters.empty()) << restart;
    x.advance(kUpdate);
    EXPECT_EQ(x.call("thsemap", 6, {s}), 0u);
    // With no waiter left, the signal only raises the count to 1 and no thread is woken.
    EXPECT_EQ(x.k.semaphores[s - 1].count, 1) << restart;
    EXPECT_EQ(x.k.threads[t].state, IopThreadState::kDormant) << restart;
    EXPECT_EQ(x.trace(), restart ? Trace{3} : Trace{}) << restart;
  }
}

}  // namespace
