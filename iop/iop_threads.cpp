// IOP threads: creation and start, the priority scheduler, and the waits
// threads block in. A thread that blocks saves a context whose pc is already
// the return address of its call, and resumes there with the v0 its waker
// gives.
#include <algorithm>
#include <limits>

#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "iop/sif.h"

int IopKernel::createThread(u32 entry, u32 stackSize, s32 priority, u32 gp) {
  auto slot = std::find_if(threads.begin(), threads.end(), [](const IopThread& t) { return !t.used; });
  if (slot == threads.end()) slot = threads.insert(threads.end(), IopThread{});
  IopThread& t = *slot = IopThread{};
  // Rounded up to whole 16-byte units; a size beyond IOP memory stays beyond it.
  const u64 rounded = (u64{stackSize} + 15) & ~u64{15};
  t.stackSize = static_cast<u32>(std::min<u64>(rounded, std::numeric_limits<u32>::max() & ~u32{15}));
  t.used = true;
  t.entry = entry;
  t.stack = sif.allocIop(t.stackSize);  // stacks are never returned
  t.priority = priority;
  t.gp = gp;
  return static_cast<int>(slot - threads.begin());
}

void IopKernel::startThread(int thread, u32 a0, u32 a1) {
  leaveSemaphores(thread);
  IopThread& t = threads[static_cast<size_t>(thread)];
  IopRegs& c = t.context = IopRegs{};
  c.pc = t.entry;
  c.npc = t.entry + 4;
  c.gpr[IopRegs::kGp] = t.gp;
  c.gpr[IopRegs::kA0] = a0;
  c.gpr[IopRegs::kA1] = a1;
  c.gpr[IopRegs::kSp] = t.stack + t.stackSize - kThreadArgumentSpace;
  c.gpr[IopRegs::kRa] = threadExitTrampoline;
  makeReady(thread, 0);
}

void IopKernel::leaveSemaphores(int thread) {
  for (IopSemaphore& s : semaphores) std::erase(s.waiters, thread);
}

void IopKernel::block(IopThreadState state) {
  if (current < 0) return;
  threads[static_cast<size_t>(current)].state = state;
  reschedule();
}

bool IopKernel::runThreads(u64 budget, int thread) {
  u64 steps = 0;
  while (steps < budget && error.empty()) {
    if (threads[static_cast<size_t>(thread)].state == IopThreadState::kDormant) return true;
    reschedule();
    if (current >= 0) {
      steps += runIop(*this, budget - steps);
      continue;
    }
    // Nothing can run: the delayed thread due first need not wait for its time.
    int sleeper = -1;
    for (size_t i = 0; i < threads.size(); ++i) {
      const IopThread& t = threads[i];
      if (!t.used || t.state != IopThreadState::kDelay) continue;
      if (sleeper < 0 || t.wakeTime < threads[static_cast<size_t>(sleeper)].wakeTime) sleeper = static_cast<int>(i);
    }
    if (sleeper < 0) return false;
    makeReady(sleeper, 0);
  }
  return false;
}

void IopKernel::wakeVblankWaiters() {
  for (size_t i = 0; i < threads.size(); ++i) {
    if (threads[i].used && threads[i].state == IopThreadState::kVblank) makeReady(static_cast<int>(i), 0);
  }
}

void IopKernel::makeReady(int thread, u32 result) {
  IopThread& t = threads[static_cast<size_t>(thread)];
  t.state = IopThreadState::kReady;
  t.readyStamp = ++readyStamp;
  // While a handler runs, the live registers are the handler's: the
  // interrupted thread's own are in its context.
  (thread == current && !inInterrupt ? regs : t.context).gpr[IopRegs::kV0] = result;
  reschedule();
}

int IopKernel::pickThread() const {
  int best = -1;
  for (size_t i = 0; i < threads.size(); ++i) {
    const IopThread& t = threads[i];
    if (!t.used || t.state != IopThreadState::kReady) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const IopThread& b = threads[static_cast<size_t>(best)];
    const bool better = t.priority != b.priority ? t.priority < b.priority
                        : static_cast<int>(i) == current ? true
                        : best == current ? false
                                          : t.readyStamp < b.readyStamp;
    if (better) best = static_cast<int>(i);
  }
  return best;
}

void IopKernel::reschedule() {
  if (inInterrupt) return;
  const int next = pickThread();
  if (next == current) return;
  if (current >= 0) threads[static_cast<size_t>(current)].context = regs;
  current = next;
  if (next >= 0) regs = threads[static_cast<size_t>(next)].context;
  leaveRun = true;
}
