// Thread calls: create, start, end, delete, priorities, the ready-queue
// rotation, sleep and wake-up, and the status queries. A valid thread id
// names a record in use above 0; an invalid one gives -1 and changes nothing.
#include <algorithm>

#include "ee/cpu.h"
#include "ee/ee_kernel_calls.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"

using r5900::sext32;

namespace eekernel {
namespace {

constexpr s32 kInvalid = -1;
// The thread parameter block of CreateThread (byte offsets).
constexpr u32 kParamEntry = 4;
constexpr u32 kParamStack = 8;
constexpr u32 kParamStackSize = 12;
constexpr u32 kParamGp = 16;
constexpr u32 kParamPriority = 20;
// A new thread's sp: this far below the top of its stack, 16-byte aligned.
constexpr u32 kStackTopReserve = 32;
constexpr u32 kStackAlign = ~15u;

// a0 as a thread id, where 0 means the calling thread.
int threadOrCurrent(const EeKernel& k, u32 id) { return id == 0 ? k.current : static_cast<int>(id); }

}  // namespace

void createThread(EeKernel& k, const Call& c) {
  Memory& m = *k.memory;
  EeThread t;
  t.used = 1;
  t.status = EeThread::kDormant;
  t.entry = m.read<u32>(c.a0 + kParamEntry);
  t.stack = m.read<u32>(c.a0 + kParamStack);
  t.stackSize = m.read<u32>(c.a0 + kParamStackSize);
  t.gp = m.read<u32>(c.a0 + kParamGp);
  t.initPriority = static_cast<s32>(m.read<u32>(c.a0 + kParamPriority));
  t.priority = t.initPriority;
  const int id = static_cast<int>(k.threads.size());  // ids are never reused
  k.threads.push_back(std::move(t));
  const EeThread& made = k.threads.back();
  k.traceCall("CreateThread", "entry 0x{:08X}, prio {} -> {}", made.entry, static_cast<u32>(made.priority),
              static_cast<u32>(id));
  k.setResult(id);
}

void deleteThread(EeKernel& k, const Call& c) {
  k.traceCall("DeleteThread", "{}", c.a0);
  if (k.validThread(c.a0) && k.threads[c.a0].status == EeThread::kDormant) k.threads[c.a0].used = 0;
  // As the game sees it: 0 while the id still names a thread, -1 once deleted.
  k.setResult(k.validThread(c.a0) ? 0 : kInvalid);
}

void startThread(EeKernel& k, const Call& c) {
  k.traceCall("StartThread", "{}, 0x{:08X}", c.a0, c.a1);
  if (!k.validThread(c.a0) || k.threads[c.a0].status != EeThread::kDormant) {
    k.setResult(kInvalid);
    return;
  }
  const int id = static_cast<int>(c.a0);
  EeThread& t = k.threads[id];
  CpuState& s = t.context;
  s.reset(t.entry);
  s.gpr[kA0].ud[0] = sext32(c.a1);
  s.gpr[kGp].ud[0] = sext32(t.gp);
  s.gpr[kSp].ud[0] = sext32((t.stack + t.stackSize - kStackTopReserve) & kStackAlign);
  s.gpr[kRa].ud[0] = sext32(EeKernel::kThreadExitStub);
  t.priority = t.initPriority;
  t.wakeups = 0;
  k.setResult(0);
  k.makeReady(id);
  k.reschedule();
}

template <bool kRemove>
void exitThread(EeKernel& k, const Call&) {
  k.traceCall("ExitThread", "{}", static_cast<u32>(k.current));
  k.setResult(0);
  k.endThread(k.current, kRemove);
  k.reschedule();
}

// TerminateThread and iTerminateThread: thread a0 goes dormant as in ExitThread;
// its record stays in use, so it can be referred to and started again.
void terminateThread(EeKernel& k, const Call& c) {
  k.traceCall("TerminateThread", "{}", c.a0);
  if (!k.validThread(c.a0)) {
    k.setResult(kInvalid);
    return;
  }
  const int id = static_cast<int>(c.a0);
  k.setResult(0);
  k.endThread(id, false);
  if (id == k.current) k.reschedule();
}

template <bool kReschedule>
void changeThreadPriority(EeKernel& k, const Call& c) {
  const int id = threadOrCurrent(k, c.a0);
  k.traceCall("ChangeThreadPriority", "{}, {}", static_cast<u32>(id), c.a1);
  if (!k.validThread(static_cast<u32>(id))) {
    k.setResult(kInvalid);
    return;
  }
  EeThread& t = k.threads[id];
  k.setResult(t.priority);
  t.priority = static_cast<s32>(c.a1);
  if constexpr (kReschedule) k.reschedule();
}

template <bool kReschedule>
void rotateThreadReadyQueue(EeKernel& k, const Call& c) {
  k.traceCall("RotateThreadReadyQueue", "{}", c.a0);
  const s32 priority = static_cast<s32>(c.a0);
  const auto first =
      std::find_if(k.ready.begin(), k.ready.end(), [&](int id) { return k.threads[id].priority == priority; });
  if (first != k.ready.end()) {
    const int id = *first;
    k.ready.erase(first);
    k.ready.push_back(id);
  }
  k.setResult(priority);
  if constexpr (kReschedule) k.reschedule();
}

void getThreadId(EeKernel& k, const Call&) { k.setResult(k.current); }

void referThreadStatus(EeKernel& k, const Call& c) {
  const int id = threadOrCurrent(k, c.a0);
  if (!k.validThread(static_cast<u32>(id))) {
    k.setResult(kInvalid);
    return;
  }
  const EeThread& t = k.threads[id];
  if (c.a1 != 0) {
    const u32 words[] = {static_cast<u32>(t.status),   t.entry, t.stack, t.stackSize, t.gp,
                         static_cast<u32>(t.initPriority), static_cast<u32>(t.priority), 0, 0};
    for (u32 i = 0; i < std::size(words); ++i) k.memory->write<u32>(c.a1 + 4 * i, words[i]);
  }
  k.setResult(t.status);
}

void sleepThread(EeKernel& k, const Call&) {
  k.traceCall("SleepThread", "");
  k.setResult(k.current);
  // The idle pseudo-thread (a handler run while no thread runs) cannot sleep.
  if (k.current == 0) return;
  EeThread& t = k.threads[k.current];
  if (t.wakeups > 0) {
    --t.wakeups;
    return;
  }
  t.sleeping = 1;
  k.makeWaiting(k.current);
  k.reschedule();
}

template <bool kReschedule>
void wakeupThread(EeKernel& k, const Call& c) {
  k.traceCall("WakeupThread", "{}", c.a0);
  if (!k.validThread(c.a0)) {
    k.setResult(kInvalid);
    return;
  }
  const int id = static_cast<int>(c.a0);
  EeThread& t = k.threads[id];
  k.setResult(0);
  if (!t.sleeping) {
    ++t.wakeups;
    return;
  }
  t.sleeping = 0;
  k.makeReady(id);
  if constexpr (kReschedule) k.reschedule();
}

void cancelWakeupThread(EeKernel& k, const Call& c) {
  const int id = threadOrCurrent(k, c.a0);
  if (!k.validThread(static_cast<u32>(id))) {
    k.setResult(kInvalid);
    return;
  }
  EeThread& t = k.threads[id];
  k.setResult(t.wakeups);
  t.wakeups = 0;
}

template void exitThread<false>(EeKernel&, const Call&);
template void exitThread<true>(EeKernel&, const Call&);
template void changeThreadPriority<false>(EeKernel&, const Call&);
template void changeThreadPriority<true>(EeKernel&, const Call&);
template void rotateThreadReadyQueue<false>(EeKernel&, const Call&);
template void rotateThreadReadyQueue<true>(EeKernel&, const Call&);
template void wakeupThread<false>(EeKernel&, const Call&);
template void wakeupThread<true>(EeKernel&, const Call&);

}  // namespace eekernel
