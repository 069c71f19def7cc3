// Thread calls and scheduling: creation and start, the priority pick, the
// ready-queue rotation, sleep and wake-up, the status query, the end of a
// thread, and which ids each call accepts.
#include <gtest/gtest.h>

#include "common/format.h"
#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kBody = 0x00200000;  // where the tests put a thread body
constexpr int64_t kInvalid = -1;

TEST(EeKernelThreads, CreateThreadHandsOutIdsFromTwoAndKeepsTheParameters) {
  KernelBench b;
  EXPECT_EQ(b.createThread(kBody, 12, 0x00080000, 0x2000, 0x00123450), 2);
  EXPECT_EQ(b.createThread(kBody + 0x40, 3), 3);
  const EeThread& t = b.kernel.threads[2];
  EXPECT_TRUE(t.used);
  EXPECT_EQ(t.status, EeThread::kDormant);
  EXPECT_EQ(t.entry, kBody);
  EXPECT_EQ(t.stack, 0x00080000u);
  EXPECT_EQ(t.stackSize, 0x2000u);
  EXPECT_EQ(t.gp, 0x00123450u);
  EXPECT_EQ(t.initPriority, 12);
  EXPECT_EQ(t.priority, 12);
  EXPECT_EQ(t.waitSema, -1);
  EXPECT_EQ(b.kernel.current, 1);  // creating does not schedule
  EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] CreateThread(entry 0x00200040, prio 3 -> 3)");
}

TEST(EeKernelThreads, StartThreadPreparesTheRegistersAndSwitchesToAHigherPriority) {
  KernelBench b;
  b.call(0x29, 0, 10);  // thread 1 at priority 10
  ASSERT_EQ(b.createThread(kBody, 5, 0x00080000, 0x1008, 0x00123450), 2);
  const uint32_t callerPc = b.s.pc;
  b.call(0x22, 2, 0xCAFE0000);
  ASSERT_EQ(b.kernel.current, 2);
  // The new thread, on the CPU.
  EXPECT_EQ(b.s.pc, kBody);
  EXPECT_EQ(b.s.npc, kBody + 4);
  EXPECT_EQ(b.reg(KernelBench::kA0), 0xFFFFFFFFCAFE0000u);
  EXPECT_EQ(b.reg(28), 0x00123450u);
  EXPECT_EQ(b.reg(KernelBench::kSp), (0x00080000u + 0x1008 - 32) & ~15u);
  EXPECT_EQ(b.reg(KernelBench::kRa), 0xFFFFFFFF80001000u);
  EXPECT_EQ(b.s.cop0[CpuState::kCop0Status], CpuState::kStatusAtReset);
  EXPECT_EQ(b.kernel.threads[2].status, EeThread::kRunning);
  // The starter, ready, resumes after its SYSCALL with 0.
  const EeThread& starter = b.kernel.threads[1];
  EXPECT_EQ(starter.status, EeThread::kReady);
  EXPECT_EQ(starter.context.pc, callerPc + 4);
  EXPECT_EQ(starter.context.gpr[KernelBench::kV0].ud[0], 0u);
  EXPECT_EQ(b.kernel.ready, (std::deque<int>{1, 2}));
}

TEST(EeKernelThreads, TheLowestPriorityValueRunsAndEqualOnesKeepTheirOrder) {
  KernelBench b;
  b.call(0x29, 0, 50);  // thread 1 steps back behind everything below
  const int64_t a = b.createThread(kBody, 10);
  const int64_t c = b.createThread(kBody, 10);
  const int64_t d = b.createThread(kBody, 5);
  b.call(0x22, static_cast<uint32_t>(a));
  ASSERT_EQ(b.kernel.current, a);
  // a (priority 10) runs; it starts c (10) and d (5): d runs.
  b.call(0x22, static_cast<uint32_t>(c));
  EXPECT_EQ(b.kernel.current, a) << "an equal priority does not take the CPU";
  b.call(0x22, static_cast<uint32_t>(d));
  EXPECT_EQ(b.kernel.current, d);
  // d leaves: of a and c (both 10) the one queued first, a, runs.
  b.call(0x23);
  EXPECT_EQ(b.kernel.current, a);
}

TEST(EeKernelThreads, RotateMovesTheFirstThreadOfThatPriorityToTheBack) {
  KernelBench b;
  b.call(0x29, 0, 10);
  const int64_t a = b.createThread(kBody, 10);
  b.call(0x22, static_cast<uint32_t>(a));
  ASSERT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.call(0x2C, 10), 10);  // without rescheduling
  EXPECT_EQ(b.kernel.ready, (std::deque<int>{static_cast<int>(a), 1}));
  EXPECT_EQ(b.kernel.current, 1);
  b.call(0x2B, 20);  // no thread of priority 20: nothing moves
  EXPECT_EQ(b.kernel.current, a);  // but the rescheduling form picks the new first
}

TEST(EeKernelThreads, ChangeThreadPriorityReturnsTheOldValue) {
  KernelBench b;
  const int64_t a = b.createThread(kBody, 7);
  EXPECT_EQ(b.call(0x2A, static_cast<uint32_t>(a), 3), 7);
  EXPECT_EQ(b.kernel.threads[a].priority, 3);
  EXPECT_EQ(b.call(0x2A, 0, 9), 0) << "0 names the calling thread";
  EXPECT_EQ(b.kernel.threads[1].priority, 9);
}

TEST(EeKernelThreads, SleepAfterAWakeupReturnsAtOnce) {
  KernelBench b;
  EXPECT_EQ(b.call(0x33, 1), 0);  // wake the running thread: one wake-up kept
  EXPECT_EQ(b.kernel.threads[1].wakeups, 1);
  EXPECT_EQ(b.call(0x32), 1);     // SleepThread returns the thread id
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.kernel.threads[1].wakeups, 0);
  EXPECT_FALSE(b.kernel.threads[1].sleeping);
}

TEST(EeKernelThreads, ASleepingThreadIsWokenByAnother) {
  KernelBench b;
  b.call(0x29, 0, 10);
  const int64_t a = b.createThread(kBody, 5);
  b.call(0x22, static_cast<uint32_t>(a));
  ASSERT_EQ(b.kernel.current, a);
  b.call(0x32);  // a sleeps; thread 1 runs
  ASSERT_EQ(b.kernel.current, 1);
  EXPECT_TRUE(b.kernel.threads[a].sleeping);
  EXPECT_EQ(b.kernel.threads[a].status, EeThread::kWaiting);
  EXPECT_EQ(b.call(0x34, static_cast<uint32_t>(a)), 0);  // the form without rescheduling
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_FALSE(b.kernel.threads[a].sleeping);
  EXPECT_EQ(b.kernel.threads[a].status, EeThread::kReady);
  // a's SleepThread returned its id.
  EXPECT_EQ(b.kernel.threads[a].context.gpr[KernelBench::kV0].ud[0], static_cast<uint64_t>(a));
  b.call(0x2B, 10);  // thread 1 yields: a has the better priority anyway
  EXPECT_EQ(b.kernel.current, a);
}

TEST(EeKernelThreads, CancelWakeupReturnsAndClearsTheCount) {
  KernelBench b;
  b.call(0x34, 1);
  b.call(0x34, 1);
  EXPECT_EQ(b.call(0x35, 0), 2);
  EXPECT_EQ(b.call(0x36, 1), 0);
}

TEST(EeKernelThreads, ReferThreadStatusStoresNineWords) {
  KernelBench b;
  const int64_t a = b.createThread(kBody, 6, 0x00090000, 0x800, 0x00111110);
  b.call(0x2A, static_cast<uint32_t>(a), 4);
  b.writeWords(0x5000, std::vector<uint32_t>(9, 0xEEEEEEEE));
  EXPECT_EQ(b.call(0x30, static_cast<uint32_t>(a), 0x5000), EeThread::kDormant);
  const uint32_t expected[] = {16, kBody, 0x00090000, 0x800, 0x00111110, 6, 4, 0, 0};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(b.word(0x5000 + 4 * i), expected[i]) << "word " << i;
  EXPECT_EQ(b.call(0x31, 0, 0), EeThread::kRunning) << "0 names the caller; no buffer, nothing stored";
}

TEST(EeKernelThreads, AThreadThatReturnsFromItsEntryExits) {
  KernelBench b;
  const uint32_t body = b.place("user_quick", kBody);  // jr ra with v0 = 0x55
  const int64_t a = b.createThread(body, 0);
  b.call(0x2A, 0, 1);  // thread 1 behind a
  b.call(0x22, static_cast<uint32_t>(a));
  ASSERT_EQ(b.kernel.current, a);
  // jr ra and its delay slot, then the stub's two instructions: ExitThread.
  b.steps(4);
  EXPECT_EQ(b.kernel.threads[a].status, EeThread::kDormant);
  EXPECT_TRUE(b.kernel.threads[a].used);
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.kernel.ready, std::deque<int>{1});
  EXPECT_EQ(b.kernel.recentSyscalls().back(), text::format("[t{}] ExitThread({})", a, a));
  // A dormant thread can be started again.
  b.call(0x22, static_cast<uint32_t>(a));
  EXPECT_EQ(b.kernel.current, a);
  EXPECT_EQ(b.kernel.threads[1].context.gpr[KernelBench::kV0].ud[0], 0u);
}

TEST(EeKernelThreads, ExitDeleteThreadTakesTheRecordOutOfUse) {
  KernelBench b;
  const int64_t a = b.createThread(kBody, 0);
  b.call(0x2A, 0, 1);
  b.call(0x22, static_cast<uint32_t>(a));
  b.call(0x24);
  EXPECT_FALSE(b.kernel.threads[a].used);
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.call(0x22, static_cast<uint32_t>(a)), kInvalid);
  EXPECT_EQ(b.createThread(kBody, 0), a + 1) << "ids are never reused";
}

TEST(EeKernelThreads, DeleteThreadAnswersZeroOnlyWhileTheIdStillNamesAThread) {
  KernelBench b;
  const int64_t a = b.createThread(kBody, 0);
  EXPECT_EQ(b.call(0x21, 1), 0) << "the running thread is not deleted";
  EXPECT_TRUE(b.kernel.threads[1].used);
  EXPECT_EQ(b.call(0x21, static_cast<uint32_t>(a)), kInvalid) << "a dormant thread is deleted";
  EXPECT_FALSE(b.kernel.threads[a].used);
}

TEST(EeKernelThreads, TerminateThreadEndsAnotherThreadWithoutSwitching) {
  KernelBench b;
  b.call(0x29, 0, 10);
  const int64_t a = b.createThread(kBody, 20);
  b.call(0x22, static_cast<uint32_t>(a));
  ASSERT_EQ(b.kernel.ready, (std::deque<int>{1, static_cast<int>(a)}));
  EXPECT_EQ(b.call(0x25, static_cast<uint32_t>(a)), 0);
  EXPECT_EQ(b.kernel.threads[a].status, EeThread::kDormant);
  EXPECT_EQ(b.kernel.ready, std::deque<int>{1});
  EXPECT_EQ(b.kernel.current, 1);
}

// iTerminateThread (0x26, also called as -0x26 from a handler) ends the thread
// like TerminateThread: dormant, its record still in use, so it can be
// referred to and started again.
TEST(EeKernelThreads, ITerminateThreadKeepsTheRecordInUse) {
  for (const uint32_t number : {0x26u, static_cast<uint32_t>(-0x26)}) {
    KernelBench b;
    b.call(0x29, 0, 10);
    const int64_t a = b.createThread(kBody, 20);
    b.call(0x22, static_cast<uint32_t>(a));
    EXPECT_EQ(b.call(number, static_cast<uint32_t>(a)), 0) << number;
    EXPECT_EQ(b.kernel.threads[a].status, EeThread::kDormant) << number;
    EXPECT_TRUE(b.kernel.threads[a].used) << number;
    EXPECT_EQ(b.kernel.ready, std::deque<int>{1}) << number;
    EXPECT_EQ(b.call(0x22, static_cast<uint32_t>(a)), 0) << number;  // StartThread again
    EXPECT_EQ(b.kernel.ready, (std::deque<int>{1, static_cast<int>(a)})) << number;
  }
}

// A thread that ends while it waits leaves the semaphore's waiter list with
// its wait and sleep state cleared: restarted, it must not be woken by that
// semaphore, nor count as sleeping.
TEST(EeKernelThreads, AnEndedThreadLeavesItsSemaphoreAndSleepState) {
  KernelBench b;
  b.call(0x29, 0, 10);
  const int64_t semA = b.createSema(0);
  const int64_t semB = b.createSema(0);
  const int64_t a = b.createThread(kBody, 5);
  b.call(0x22, static_cast<uint32_t>(a));
  b.call(0x44, static_cast<uint32_t>(semA));  // a waits on A; thread 1 runs
  ASSERT_EQ(b.kernel.current, 1);
  b.call(0x25, static_cast<uint32_t>(a));
  const EeThread& t = b.kernel.threads[a];
  EXPECT_EQ(t.waitSema, -1);
  EXPECT_TRUE(b.kernel.semaphores[semA].waiters.empty());

  // Restarted, it now waits on B.
  b.call(0x22, static_cast<uint32_t>(a));
  b.call(0x44, static_cast<uint32_t>(semB));
  ASSERT_EQ(b.kernel.current, 1);
  b.call(0x42, static_cast<uint32_t>(semA));
  EXPECT_EQ(t.status, EeThread::kWaiting) << "a signal of A does not wake a waiter of B";
  EXPECT_EQ(t.waitSema, semB);
  EXPECT_EQ(b.kernel.semaphores[semA].count, 1);

  // A sleeper that is terminated and restarted is no longer sleeping: a
  // wake-up is counted, not taken as the end of a sleep.
  b.call(0x25, static_cast<uint32_t>(a));
  b.call(0x22, static_cast<uint32_t>(a));
  b.call(0x32);  // a sleeps
  ASSERT_TRUE(t.sleeping);
  b.call(0x25, static_cast<uint32_t>(a));
  EXPECT_FALSE(t.sleeping);
  b.call(0x34, static_cast<uint32_t>(a));
  EXPECT_EQ(t.status, EeThread::kDormant);
  EXPECT_EQ(t.wakeups, 1);
  EXPECT_EQ(b.kernel.threadReport(), text::format("thread 1 prio 10 entry 0x00100000 running pc=0x{:08X}\n"
                                                  "thread {} prio 5 entry 0x00200000 dormant pc=0x00200004\n",
                                                  b.s.pc, a));
}

// Which ids each thread call accepts: 0 < id < records, record in use. 0
// names the caller where the call allows it.
TEST(EeKernelThreads, InvalidIdsGiveMinusOne) {
  KernelBench b;
  const int64_t dormant = b.createThread(kBody, 0);
  const int64_t deleted = b.createThread(kBody, 0);
  b.call(0x21, static_cast<uint32_t>(deleted));
  const uint32_t past = static_cast<uint32_t>(b.kernel.threads.size());
  const struct {
    uint32_t number;
    uint32_t id;
    int64_t expected;
  } cases[] = {
      {0x22, 0, kInvalid},                 {0x22, past, kInvalid},       {0x22, 0xFFFFFFFF, kInvalid},
      {0x22, uint32_t(deleted), kInvalid}, {0x22, 1, kInvalid},  // running, not dormant
      {0x25, 0, kInvalid},                 {0x25, past, kInvalid},       {0x25, uint32_t(deleted), kInvalid},
      {0x2A, past, kInvalid},              {0x2A, uint32_t(deleted), kInvalid},
      {0x31, past, kInvalid},              {0x31, uint32_t(deleted), kInvalid},
      {0x31, uint32_t(dormant), EeThread::kDormant},
      {0x34, 0, kInvalid},                 {0x34, past, kInvalid},       {0x34, uint32_t(deleted), kInvalid},
      {0x36, past, kInvalid},              {0x36, uint32_t(deleted), kInvalid},
      {0x21, 0, kInvalid},                 {0x21, past, kInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b.call(c.number, c.id, 0), c.expected) << "call 0x" << std::hex << c.number << " id " << c.id;
  }
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.kernel.ready, std::deque<int>{1});
  EXPECT_EQ(b.kernel.threads[dormant].status, EeThread::kDormant);
  EXPECT_EQ(b.kernel.threads[dormant].wakeups, 0);
}

}  // namespace
