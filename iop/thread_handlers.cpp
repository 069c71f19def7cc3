#include "iop/thread_handlers.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "iop/hle_call.h"
#include "iop/hle_table.h"
#include "iop/sif.h"

namespace {

using hle::arg;
using hle::mayBlock;
using hle::result;

// The thread-parameter block of thbase#4.
constexpr u32 kParamEntry = 8;
constexpr u32 kParamStackSize = 12;
constexpr u32 kParamPriority = 16;
// The semaphore-parameter block of thsemap#4.
constexpr u32 kParamInitialCount = 8;
constexpr u32 kParamMaxCount = 12;

constexpr u64 kIopClockHz = 36'864'000;
constexpr u64 kEeCyclesPerSecond = kIopClockHz * IopKernel::kIopClockDivider;
constexpr u64 kMicrosecondsPerSecond = 1'000'000;
constexpr u64 kMillisecond = 1'000;

// The thread of a 1-based id whose record is in use, or -1.
int usedThread(const IopKernel& k, u32 id) {
  const int t = hle::index(id, k.threads.size());
  return t >= 0 && k.threads[static_cast<size_t>(t)].used ? t : -1;
}

int usedSemaphore(const IopKernel& k, u32 id) {
  const int s = hle::index(id, k.semaphores.size());
  return s >= 0 && k.semaphores[static_cast<size_t>(s)].used ? s : -1;
}

void write64(IopKernel& k, u32 address, u64 value) {
  k.write32(address, static_cast<u32>(value));
  k.write32(address + 4, static_cast<u32>(value >> 32));
}

void createThread(IopKernel& k) {
  const u32 block = arg(k, 0);
  const u32 entry = k.read32(block + kParamEntry);
  const u32 stackSize = k.read32(block + kParamStackSize);
  const s32 priority = static_cast<s32>(k.read32(block + kParamPriority));
  result(k, k.createThread(entry, stackSize, priority, k.regs.gpr[IopRegs::kGp]) + 1);
}

// Whatever the thread's state; a waiting thread leaves its semaphore and an
// RPC thread its queues, so no signal or call goes to a deleted thread or to
// the record's next user.
void deleteThread(IopKernel& k) {
  const int t = usedThread(k, arg(k, 0));
  if (t < 0) return result(k, hle::kNoSuchThread);
  k.leaveSemaphores(t);
  k.forgetRpcThread(t);
  k.threads[static_cast<size_t>(t)].used = false;
  result(k, 0);
}

void startThread(IopKernel& k) {
  const int t = usedThread(k, arg(k, 0));
  if (t < 0) return result(k, hle::kNoSuchThread);
  result(k, 0);  // before the start, which may switch to the new thread
  k.startThread(t, arg(k, 1), 0);
}

void exitThread(IopKernel& k) {
  if (mayBlock(k)) k.block(IopThreadState::kDormant);
}

// Any record below the count will do, used or not; id 0 is the caller.
void changePriority(IopKernel& k) {
  const u32 id = arg(k, 0);
  const int t = id == 0 ? k.current : hle::index(id, k.threads.size());
  if (t < 0) return result(k, hle::kNoSuchThread);
  k.threads[static_cast<size_t>(t)].priority = static_cast<s32>(arg(k, 1));
  result(k, 0);
  k.reschedule();
}

void threadId(IopKernel& k) { result(k, k.inInterrupt ? -1 : k.current + 1); }

// A wakeup that came first is used up at once.
void sleep(IopKernel& k) {
  result(k, 0);
  if (k.current < 0) return;
  IopThread& t = k.threads[static_cast<size_t>(k.current)];
  if (t.wakeupCount > 0) {
    --t.wakeupCount;
    return;
  }
  if (mayBlock(k)) k.block(IopThreadState::kSleep);
}

void wakeUp(IopKernel& k) {
  const int t = usedThread(k, arg(k, 0));
  if (t < 0) return result(k, hle::kNoSuchThread);
  result(k, 0);
  IopThread& thread = k.threads[static_cast<size_t>(t)];
  if (thread.state == IopThreadState::kSleep) {
    k.makeReady(t, 0);
  } else {
    ++thread.wakeupCount;
  }
}

// A microsecond is 294.912 EE cycles; counted in integers, which a binary
// fraction of it would come out one short for many values (375 us: 110,592).
void delay(IopKernel& k) {
  if (!mayBlock(k)) return;
  result(k, 0);
  if (k.current < 0) return;
  const u64 cycles = u64{arg(k, 0)} * kEeCyclesPerSecond / kMicrosecondsPerSecond;
  k.threads[static_cast<size_t>(k.current)].wakeTime = k.sif.cpu.mem.timers.cycles + cycles;
  k.block(IopThreadState::kDelay);
}

void systemTime(IopKernel& k) {
  write64(k, arg(k, 0), k.sif.cpu.mem.timers.cycles / IopKernel::kIopClockDivider);
  result(k, 0);
}

void microsecondsToClock(IopKernel& k) {
  write64(k, arg(k, 1), u64{arg(k, 0)} * (kIopClockHz / kMillisecond) / kMillisecond);
  result(k, 0);
}

void clockToSeconds(IopKernel& k) {
  const u32 at = arg(k, 0);
  const u64 clock = k.read32(at) | u64{k.read32(at + 4)} << 32;
  const u64 microseconds = clock * kMillisecond / (kIopClockHz / kMillisecond);  // the product wraps at 64 bits
  k.write32(arg(k, 1), static_cast<u32>(microseconds / kMicrosecondsPerSecond));
  k.write32(arg(k, 2), static_cast<u32>(microseconds % kMicrosecondsPerSecond));
  result(k, 0);
}

constexpr hle::Row kThbase[] = {
    {4, createThread}, {5, deleteThread},   {6, startThread},     {8, exitThread},      {14, changePriority},
    {20, threadId},    {24, sleep},         {25, wakeUp},         {26, wakeUp},         {33, delay},
    {34, systemTime},  {39, microsecondsToClock}, {40, clockToSeconds},
};

void createSemaphore(IopKernel& k) {
  const u32 block = arg(k, 0);
  IopSemaphore made;
  made.used = true;
  made.count = static_cast<s32>(k.read32(block + kParamInitialCount));
  made.max = static_cast<s32>(k.read32(block + kParamMaxCount));
  auto slot = std::find_if(k.semaphores.begin(), k.semaphores.end(), [](const IopSemaphore& s) { return !s.used; });
  if (slot == k.semaphores.end()) slot = k.semaphores.insert(k.semaphores.end(), IopSemaphore{});
  *slot = std::move(made);
  result(k, static_cast<s32>(slot - k.semaphores.begin()) + 1);
}

// Every waiter wakes, oldest first, with kWaitDeleted.
void deleteSemaphore(IopKernel& k) {
  const int s = usedSemaphore(k, arg(k, 0));
  if (s < 0) return result(k, hle::kNoSuchSemaphore);
  IopSemaphore& sema = k.semaphores[static_cast<size_t>(s)];
  sema.used = false;
  result(k, 0);
  const std::deque<int> waiters = std::exchange(sema.waiters, {});
  for (int t : waiters) k.makeReady(t, static_cast<u32>(hle::kWaitDeleted));
}

// A waiter takes the signal itself; the count stays.
void signalSemaphore(IopKernel& k) {
  const int s = usedSemaphore(k, arg(k, 0));
  if (s < 0) return result(k, hle::kNoSuchSemaphore);
  IopSemaphore& sema = k.semaphores[static_cast<size_t>(s)];
  result(k, 0);
  if (!sema.waiters.empty()) {
    const int t = sema.waiters.front();
    sema.waiters.pop_front();
    k.makeReady(t, 0);
  } else if (sema.count < sema.max) {
    ++sema.count;
  } else {
    result(k, hle::kSemaphoreOverflow);
  }
}

void waitSemaphore(IopKernel& k) {
  const u32 id = arg(k, 0);
  const int s = usedSemaphore(k, id);
  if (s < 0) return result(k, hle::kNoSuchSemaphore);
  IopSemaphore& sema = k.semaphores[static_cast<size_t>(s)];
  result(k, 0);
  if (sema.count > 0) {
    --sema.count;
    return;
  }
  if (!mayBlock(k) || k.current < 0) return;
  sema.waiters.push_back(k.current);
  k.threads[static_cast<size_t>(k.current)].waitId = id;
  k.block(IopThreadState::kSema);
}

void pollSemaphore(IopKernel& k) {
  const int s = usedSemaphore(k, arg(k, 0));
  if (s < 0) return result(k, hle::kNoSuchSemaphore);
  IopSemaphore& sema = k.semaphores[static_cast<size_t>(s)];
  if (sema.count <= 0) return result(k, hle::kSemaphoreZero);
  --sema.count;
  result(k, 0);
}

constexpr hle::Row kThsemap[] = {
    {4, createSemaphore}, {5, deleteSemaphore}, {6, signalSemaphore},
    {7, signalSemaphore}, {8, waitSemaphore},   {9, pollSemaphore},
};

}  // namespace

void addThreadHandlers(IopKernel& iop) { hle::addRows(iop, "thbase", kThbase); }
void addSemaphoreHandlers(IopKernel& iop) { hle::addRows(iop, "thsemap", kThsemap); }
