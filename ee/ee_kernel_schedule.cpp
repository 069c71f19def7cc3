// Scheduling: the ready queue, the choice of the thread to run and the switch
// of register contexts. The running thread stays in the ready queue; a thread
// leaves it only by waiting, sleeping or ending.
#include <algorithm>

#include "ee/cpu.h"
#include "ee/ee_kernel.h"

void EeKernel::makeReady(int id) {
  // The idle pseudo-thread is what runs when the queue is empty; it is never queued.
  if (id == 0) return;
  threads[id].status = id == current ? EeThread::kRunning : EeThread::kReady;
  if (std::find(ready.begin(), ready.end(), id) == ready.end()) ready.push_back(id);
}

void EeKernel::makeWaiting(int id) {
  threads[id].status = EeThread::kWaiting;
  std::erase(ready, id);
}

void EeKernel::reschedule() {
  // Handlers run on the interrupted thread's behalf; their return reschedules.
  if (inHandler) return;
  // The first of the lowest priority value: equal priorities keep queue order.
  int next = 0;
  for (int id : ready) {
    if (next == 0 || threads[id].priority < threads[next].priority) next = id;
  }
  if (next == current) return;
  if (current > 0 && static_cast<size_t>(current) < threads.size() && threads[current].used) {
    EeThread& leaving = threads[current];
    leaving.context = cpu->s;
    if (leaving.status == EeThread::kRunning) leaving.status = EeThread::kReady;
  }
  current = next;
  if (next == 0) {
    cpu->s.reset(kIdleLoop);  // the reset Status has interrupts enabled
    return;
  }
  EeThread& entering = threads[next];
  cpu->s = entering.context;
  entering.status = EeThread::kRunning;
}

void EeKernel::endThread(int id, bool remove) {
  EeThread& t = threads[id];
  // A thread that ends while it waits must not be woken later by the semaphore.
  if (t.waitSema > 0 && validSemaphore(static_cast<u32>(t.waitSema))) std::erase(semaphores[t.waitSema].waiters, id);
  t.waitSema = -1;
  t.sleeping = 0;
  t.userSyscallStack.clear();
  makeWaiting(id);
  t.status = EeThread::kDormant;
  if (remove) t.used = 0;
}
