#pragma once
// Threads as the system runs them: priority, the CPU sets a thread may use,
// and the CPU time a thread has used.
#include <cstdint>
#include <span>
#include <vector>

#include "common/types.h"

namespace platform {

// One logical processor the process may run on, as the system lists it.
struct CpuSet {
  u32 id = 0;              // what restrictThreadToCpuSets takes
  u8 core = 0;             // physical core; the logical processors of one core share it
  u8 efficiencyClass = 0;  // higher is faster; one class where all cores are alike

  bool operator==(const CpuSet&) const = default;
};

// The process's CPU sets in the system's order; empty when it cannot list them.
std::vector<CpuSet> processCpuSets();

// Restricts the calling thread to the given CPU sets; false when the system
// refuses (the thread then stays as it was).
bool restrictThreadToCpuSets(std::span<const u32> ids);

// Lets the calling thread run on every CPU of the process again. Where a new
// thread inherits the restriction of the thread that started it, a helper
// thread started by a restricted one calls this first.
void useProcessCpus();

// The highest priority that cannot starve the machine: time-critical on
// Windows; on Linux a lower nice value when the process may lower it, never
// a real-time policy (a busy thread under one would hold its CPU for good).
void raiseThreadPriority();

// Below normal priority, for helpers that must not slow the busy threads:
// below-normal on Windows, a higher nice value on Linux.
void lowerThreadPriority();

// Names a thread to other threads: a real handle on Windows, the thread id
// and its CPU-time clock on Linux. A default handle names no thread.
struct ThreadHandle {
  std::intptr_t id = 0;
  int clock = 0;

  explicit operator bool() const { return id != 0; }
};

// A handle of the calling thread with which any thread may ask for its CPU
// time. It stays valid for the run (it is never closed).
ThreadHandle currentThreadQueryHandle();

// CPU seconds the thread has used so far; 0 when they cannot be read (no
// query access, or the thread has ended).
double threadCpuSeconds(const ThreadHandle& thread);

// Kernel plus user CPU seconds of the whole process so far; 0 when the system
// cannot tell.
double processCpuSeconds();

// Kernel plus user CPU seconds of the child processes that have ended and
// been waited for; 0 when the system cannot tell (always on Windows, which
// keeps no such total).
double endedChildrenCpuSeconds();

}  // namespace platform
