#pragma once
// What the GS workers ask of the program around the console: where a worker
// thread may run and who watches it. The console cannot place threads itself;
// the program installs these, tests and tools leave them empty.
#include <functional>

struct GsWorkerHooks {
  // On each worker thread as it starts, with its number from 0 (CPU sets,
  // the sampling profiler).
  std::function<void(unsigned worker)> workerStarts;
  // The fast CPU sets no pinned thread has; 0 without the hook.
  std::function<int()> freeFastCpuSetCount;
};

// GS workers to start: one fewer than the free fast CPU sets when there are at
// least two; otherwise 8 on machines of 24 or more logical processors, 3/8 of
// them on machines of 3 or more, else 1. VELMIRE_GS_THREADS (`environment`,
// null when unset) replaces the count with its leading digits (no digits count
// as unset), values below 2 giving 1 and above 128 giving 128.
unsigned gsWorkerCount(int freeFastCpuSets, unsigned processors, const char* environment);
