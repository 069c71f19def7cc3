// Semaphore calls: ids and their reuse, waiting and signalling between
// threads, deletion under waiters, polling and the status query.
#include <gtest/gtest.h>

#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kBody = 0x00200000;
constexpr int64_t kInvalid = -1;

// Thread 1 at priority 10 and a thread `waiter` at priority 5 that blocks in
// WaitSema on a new semaphore of count 0; thread 1 runs again afterwards.
struct Blocked {
  KernelBench b;
  int64_t sema = b.createSema(0);
  int64_t waiter = 0;
  uint32_t waitPc = 0;

  Blocked() {
    b.call(0x29, 0, 10);
    waiter = b.createThread(kBody, 5);
    b.call(0x22, static_cast<uint32_t>(waiter));
    waitPc = b.s.pc;
    b.call(0x44, static_cast<uint32_t>(sema));
  }
  const EeThread& thread() const { return b.kernel.threads[waiter]; }
  uint64_t waiterV0() const { return thread().context.gpr[KernelBench::kV0].ud[0]; }
};

TEST(EeKernelSemaphores, IdsCountFromOneAndADeletedIdIsReusedFirst) {
  KernelBench b;
  EXPECT_EQ(b.createSema(0), 1);
  EXPECT_EQ(b.createSema(0), 2);
  EXPECT_EQ(b.createSema(0), 3);
  EXPECT_EQ(b.call(0x41, 2), 2);
  EXPECT_EQ(b.call(0x41, 1), 1);
  EXPECT_EQ(b.createSema(4), 1) << "the smallest free id first";
  EXPECT_EQ(b.createSema(0), 2);
  EXPECT_EQ(b.createSema(0), 4);
  EXPECT_EQ(b.kernel.semaphores[1].count, 4);
}

TEST(EeKernelSemaphores, ReferSemaStatusStoresSixWords) {
  KernelBench b;
  const int64_t id = b.createSema(2, 9, 0x11, 0x22);
  b.call(0x45, static_cast<uint32_t>(id));  // poll once: count 1
  EXPECT_EQ(b.call(0x47, static_cast<uint32_t>(id), 0x5000), id);
  const uint32_t expected[] = {1, 9, 2, 0, 0x11, 0x22};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(b.word(0x5000 + 4 * i), expected[i]) << "word " << i;
  EXPECT_EQ(b.call(0x48, 77, 0x5000), kInvalid);
}

TEST(EeKernelSemaphores, WaitTakesACountWithoutBlocking) {
  KernelBench b;
  const int64_t id = b.createSema(2);
  EXPECT_EQ(b.call(0x44, static_cast<uint32_t>(id)), id);
  EXPECT_EQ(b.call(0x44, static_cast<uint32_t>(id)), id);
  EXPECT_EQ(b.kernel.semaphores[id].count, 0);
  EXPECT_EQ(b.kernel.current, 1);
}

TEST(EeKernelSemaphores, WaitOnZeroBlocksUntilAnotherThreadSignals) {
  Blocked t;
  KernelBench& b = t.b;
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(t.thread().status, EeThread::kWaiting);
  EXPECT_EQ(t.thread().waitSema, t.sema);
  EXPECT_EQ(t.thread().context.pc, t.waitPc + 4) << "it resumes after its SYSCALL";
  EXPECT_EQ(b.kernel.semaphores[t.sema].waiters, std::deque<int>{static_cast<int>(t.waiter)});

  EXPECT_EQ(b.call(0x42, static_cast<uint32_t>(t.sema)), t.sema);
  // The waiter (priority 5) takes the CPU at once, with the id in v0.
  EXPECT_EQ(b.kernel.current, t.waiter);
  EXPECT_EQ(b.reg(KernelBench::kV0), static_cast<uint64_t>(t.sema));
  EXPECT_EQ(b.s.pc, t.waitPc + 4);
  EXPECT_EQ(t.thread().waitSema, -1);
  EXPECT_EQ(b.kernel.semaphores[t.sema].count, 0) << "the signal went to the waiter, not the count";
  EXPECT_EQ(b.kernel.threads[1].context.gpr[KernelBench::kV0].ud[0], static_cast<uint64_t>(t.sema));
}

// The form for interrupt handlers (0x43, and v1 = -0x43) wakes the waiter
// without switching to it.
TEST(EeKernelSemaphores, TheHandlerFormSignalsWithoutRescheduling) {
  for (uint32_t number : {0x43u, 0u - 0x43u}) {
    Blocked t;
    KernelBench& b = t.b;
    EXPECT_EQ(b.call(number, static_cast<uint32_t>(t.sema)), t.sema);
    EXPECT_EQ(b.kernel.current, 1) << std::hex << number;
    EXPECT_EQ(t.thread().status, EeThread::kReady);
    EXPECT_EQ(t.waiterV0(), static_cast<uint64_t>(t.sema));
    EXPECT_EQ(b.kernel.recentSyscalls().back(), "[t1] SignalSema(1)");
  }
}

TEST(EeKernelSemaphores, DeleteWakesEveryWaiterWithMinusOne) {
  Blocked t;
  KernelBench& b = t.b;
  EXPECT_EQ(b.call(0x41, static_cast<uint32_t>(t.sema)), t.sema);
  EXPECT_EQ(b.kernel.current, 1) << "deletion does not reschedule";
  EXPECT_EQ(t.thread().status, EeThread::kReady);
  EXPECT_EQ(t.thread().waitSema, -1);
  EXPECT_EQ(t.waiterV0(), ~uint64_t{0});
  EXPECT_FALSE(b.kernel.semaphores[t.sema].used);
  EXPECT_TRUE(b.kernel.semaphores[t.sema].waiters.empty());
}

TEST(EeKernelSemaphores, SignalWithoutWaitersCountsUpWithoutLimit) {
  KernelBench b;
  const int64_t id = b.createSema(0, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.call(0x42, static_cast<uint32_t>(id)), id);
  EXPECT_EQ(b.kernel.semaphores[id].count, 3);
}

TEST(EeKernelSemaphores, PollTakesACountOrFails) {
  KernelBench b;
  const int64_t id = b.createSema(1);
  EXPECT_EQ(b.call(0x45, static_cast<uint32_t>(id)), id);
  EXPECT_EQ(b.call(0x46, static_cast<uint32_t>(id)), kInvalid);
  EXPECT_EQ(b.kernel.semaphores[id].count, 0);
  EXPECT_EQ(b.kernel.current, 1);
}

// A signal wakes only a thread that still waits on that semaphore: a stale
// entry in the list (a thread that now waits elsewhere) is passed over and
// the count goes up instead.
TEST(EeKernelSemaphores, SignalPassesOverAThreadThatWaitsElsewhere) {
  Blocked t;
  KernelBench& b = t.b;
  const int64_t other = b.createSema(0);
  b.kernel.semaphores[other].waiters.push_back(static_cast<int>(t.waiter));
  EXPECT_EQ(b.call(0x43, static_cast<uint32_t>(other)), other);
  EXPECT_EQ(t.thread().status, EeThread::kWaiting);
  EXPECT_EQ(t.thread().waitSema, t.sema);
  EXPECT_EQ(b.kernel.semaphores[other].count, 1);
  EXPECT_TRUE(b.kernel.semaphores[other].waiters.empty());
  // Deleting it leaves the thread waiting, too.
  b.kernel.semaphores[other].waiters.push_back(static_cast<int>(t.waiter));
  b.call(0x41, static_cast<uint32_t>(other));
  EXPECT_EQ(t.thread().status, EeThread::kWaiting);
  EXPECT_EQ(t.waiterV0(), static_cast<uint64_t>(t.sema)) << "v0 as its wait left it";
}

// Which ids the semaphore calls accept: 0 < id < records, record in use.
TEST(EeKernelSemaphores, InvalidIdsGiveMinusOne) {
  KernelBench b;
  const int64_t live = b.createSema(0);
  const int64_t deleted = b.createSema(0);
  b.call(0x41, static_cast<uint32_t>(deleted));
  const uint32_t past = static_cast<uint32_t>(b.kernel.semaphores.size());
  for (uint32_t number : {0x42u, 0x43u, 0x44u, 0x45u, 0x46u, 0x47u, 0x48u}) {
    for (uint32_t id : {0u, past, uint32_t(deleted), 0xFFFFFFFFu}) {
      EXPECT_EQ(b.call(number, id, 0x5000), kInvalid) << "call 0x" << std::hex << number << " id " << id;
    }
  }
  // DeleteSema answers with the id it was given, valid or not.
  for (uint32_t id : {0u, past, uint32_t(deleted)}) EXPECT_EQ(b.call(0x41, id), static_cast<int64_t>(id));
  EXPECT_TRUE(b.kernel.semaphores[live].used);
  EXPECT_EQ(b.kernel.semaphores[live].count, 0);
  EXPECT_EQ(b.kernel.current, 1);
  EXPECT_EQ(b.word(0x5000), 0u) << "no status stored for an invalid id";
}

}  // namespace
