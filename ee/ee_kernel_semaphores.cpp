// Semaphore calls. Only the count and the waiters have behaviour; the count
// has no upper limit, and max, the initial count, attr and option are kept
// for the status query. Waiters are served first come first served.
#include "ee/cpu.h"
#include "ee/ee_kernel_calls.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

using r5900::sext32;

namespace eekernel {
namespace {

constexpr s32 kInvalid = -1;
// The semaphore parameter block of CreateSema (byte offsets).
constexpr u32 kParamMax = 4;
constexpr u32 kParamInitCount = 8;
constexpr u32 kParamAttr = 16;
constexpr u32 kParamOption = 20;

// Takes the first waiter that still waits on semaphore `id` off its list, or
// returns 0 when none does. Entries of threads that no longer wait on it are
// dropped on the way.
int takeWaiter(EeKernel& k, int id) {
  std::deque<int>& waiters = k.semaphores[id].waiters;
  while (!waiters.empty()) {
    const int thread = waiters.front();
    waiters.pop_front();
    const EeThread& t = k.threads[thread];
    if (t.used && t.status == EeThread::kWaiting && t.waitSema == id) return thread;
  }
  return 0;
}

// Wakes a waiter with `result` in its v0.
void wake(EeKernel& k, int thread, s32 result) {
  k.threads[thread].waitSema = -1;
  k.registersOf(thread).gpr[kV0].ud[0] = sext32(static_cast<u32>(result));
  k.makeReady(thread);
}

}  // namespace

void createSema(EeKernel& k, const Call& c) {
  Memory& m = *k.memory;
  EeSemaphore sema;
  sema.used = 1;
  sema.max = static_cast<s32>(m.read<u32>(c.a0 + kParamMax));
  sema.initCount = static_cast<s32>(m.read<u32>(c.a0 + kParamInitCount));
  sema.attr = m.read<u32>(c.a0 + kParamAttr);
  sema.option = m.read<u32>(c.a0 + kParamOption);
  sema.count = sema.initCount;
  int id;
  if (!k.freeSemaphores.empty()) {
    id = k.freeSemaphores.top();
    k.freeSemaphores.pop();
    k.semaphores[id] = std::move(sema);
  } else {
    id = static_cast<int>(k.semaphores.size());
    k.semaphores.push_back(std::move(sema));
  }
  const EeSemaphore& made = k.semaphores[id];
  k.traceCall("CreateSema", "count {}, max {} -> {}", static_cast<u32>(made.count), static_cast<u32>(made.max),
              static_cast<u32>(id));
  k.setResult(id);
}

void deleteSema(EeKernel& k, const Call& c) {
  k.traceCall("DeleteSema", "{}", c.a0);
  k.setResult(static_cast<s32>(c.a0));  // the id, valid or not
  if (!k.validSemaphore(c.a0)) return;
  const int id = static_cast<int>(c.a0);
  // Every waiter returns from its wait with -1; nobody is switched to here.
  while (const int thread = takeWaiter(k, id)) wake(k, thread, kInvalid);
  k.semaphores[id] = EeSemaphore{};
  k.freeSemaphores.push(id);
}

template <bool kReschedule>
void signalSema(EeKernel& k, const Call& c) {
  k.traceCall("SignalSema", "{}", c.a0);
  if (!k.validSemaphore(c.a0)) {
    k.setResult(kInvalid);
    return;
  }
  const int id = static_cast<int>(c.a0);
  k.setResult(id);
  if (const int thread = takeWaiter(k, id)) {
    wake(k, thread, id);
    if constexpr (kReschedule) k.reschedule();
    return;
  }
  ++k.semaphores[id].count;
}

void waitSema(EeKernel& k, const Call& c) {
  k.traceCall("WaitSema", "{}", c.a0);
  if (!k.validSemaphore(c.a0)) {
    k.setResult(kInvalid);
    return;
  }
  const int id = static_cast<int>(c.a0);
  EeSemaphore& sema = k.semaphores[id];
  k.setResult(id);
  if (sema.count > 0) {
    --sema.count;
    // A wait that never blocks can sit in a polling loop: let idle detection see it.
    k.cpu->idleCheck(k.cpu->currentPc, 0);
    return;
  }
  // The idle pseudo-thread (a handler run while no thread runs) cannot block.
  if (k.current == 0) {
    k.setResult(kInvalid);
    return;
  }
  sema.waiters.push_back(k.current);
  k.threads[k.current].waitSema = id;
  k.makeWaiting(k.current);
  k.reschedule();
}

void pollSema(EeKernel& k, const Call& c) {
  if (!k.validSemaphore(c.a0) || k.semaphores[c.a0].count <= 0) {
    k.setResult(kInvalid);
    return;
  }
  --k.semaphores[c.a0].count;
  k.setResult(static_cast<s32>(c.a0));
}

void referSemaStatus(EeKernel& k, const Call& c) {
  if (!k.validSemaphore(c.a0)) {
    k.setResult(kInvalid);
    return;
  }
  const EeSemaphore& sema = k.semaphores[c.a0];
  const u32 words[] = {static_cast<u32>(sema.count),     static_cast<u32>(sema.max), static_cast<u32>(sema.initCount),
                       static_cast<u32>(sema.waiters.size()), sema.attr,                  sema.option};
  for (u32 i = 0; i < std::size(words); ++i) k.memory->write<u32>(c.a1 + 4 * i, words[i]);
  k.setResult(static_cast<s32>(c.a0));
}

template void signalSema<false>(EeKernel&, const Call&);
template void signalSema<true>(EeKernel&, const Call&);

}  // namespace eekernel
