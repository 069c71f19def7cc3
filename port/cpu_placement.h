#pragma once
// Where the busy threads run. The main thread and the VU1 work thread each
// take a core of their own of the fastest efficiency class, at time-critical
// priority; the GS workers take the fast CPU sets left over, one each. The choice is
// made here from the system's list of CPU sets; the platform only applies it.
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "common/types.h"
#include "platform/threads.h"

// The CPU set a pinned thread takes: on the last-listed core of the fastest
// class that no pinned thread has, its first-listed set. None when fewer than
// 4 sets are listed or fewer than 3 such cores are free (so a machine with 4
// fast cores pins two threads and one with 3 pins only the first).
std::optional<platform::CpuSet> choosePin(std::span<const platform::CpuSet> sets, std::span<const u8> claimedCores);

// The sets of the fastest class that no pinned thread has, in the order the
// GS workers take them: the first free set of each core in list order, then
// the second ones, and so on, so that two workers share a core only when
// there are more workers than cores.
std::vector<u32> freeFastSets(std::span<const platform::CpuSet> sets, std::span<const u32> claimedCpuSets);

// The claims of one process, kept under one mutex so that threads pinning at
// the same time each see the other's claim.
class CpuPlacement {
public:
  // What the placement asks of the system; the process's placement uses the
  // platform's calls, tests give their own machines.
  struct System {
    std::function<void()> raisePriority;
    std::function<std::vector<platform::CpuSet>()> cpuSets;
    std::function<bool(std::span<const u32>)> restrictThread;  // the calling thread
  };

  explicit CpuPlacement(System system);

  // Time-critical priority in every case; then, when a fast core is to be
  // had, restricts the calling thread to one CPU set on it and claims it.
  // Nothing is claimed when the system refuses the restriction.
  void pinThreadToFastCore();
  // Restricts the calling thread, GS worker number `worker`, to one free fast
  // CPU set of its own (round robin past the last), when there are any. On a
  // set they share, the system would start workers woken at once on one
  // processor, and they stay there while they spin.
  void useFreeFastCpuSet(unsigned worker);
  int freeFastCpuSetCount();

private:
  System system_;
  std::mutex cpuSetMutex;
  std::vector<u8> claimedCores;      // in the order they were given
  std::vector<u32> claimedCpuSets;
  std::vector<u32> freeFastCpuSets;  // empty until the first pin
};

// The process's placement over the platform's calls.
void pinThreadToFastCore();
void useFreeFastCpuSet(unsigned worker);
int freeFastCpuSetCount();
