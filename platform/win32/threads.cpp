/*
 * Places threads and accounts CPU time on Windows: it reads the process's CPU sets, pins the
 * calling thread to some of them or frees it again, sets thread priority, and measures thread and
 * process CPU seconds. Thread CPU time is the thread's cycle count divided by a time-stamp-counter
 * rate calibrated once against the performance counter, and it needs a handle with query rights
 * such as currentThreadQueryHandle opens. Process time sums kernel and user time.
 */
#include "platform/threads.h"

#include <windows.h>
#include <x86intrin.h>


#include "platform/win32/missing_api.h"

namespace platform {
namespace {

constexpr DWORD kCalibrationMs = 20;

HANDLE asHandle(const ThreadHandle& thread) { return reinterpret_cast<HANDLE>(thread.id); }

// Time-stamp-counter ticks per second against the performance counter,
// measured once (it takes 20 ms).
double tscPerSecond() {
  // Computed only on the first call, through static initialisation, so that caller sleeps 20 ms.
  // For example, 60,000,000 TSC ticks over 200,000 performance-counter ticks at a frequency of
  // 10,000,000 give 3e9 per second.
  static const double perSecond = [] {
    LARGE_INTEGER frequency{}, c0{}, c1{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&c0);
    const u64 t0 = __rdtsc();
    Sleep(kCalibrationMs);
    QueryPerformanceCounter(&c1);
    const u64 t1 = __rdtsc();
    return static_cast<double>(t1 - t0) * static_cast<double>(frequency.QuadPart) /
           static_cast<double>(c1.QuadPart - c0.QuadPart);
  }();
  return perSecond;
}

}  // namespace

std::vector<CpuSet> processCpuSets() {
  std::vector<CpuSet> sets;
  ULONG size = 0;
  // The first call only asks for the buffer size.
  GetSystemCpuSetInformation(nullptr, 0, &size, GetCurrentProcess(), 0);
  if (size == 0) return sets;
  std::vector<u8> buffer(size);
  auto* first = reinterpret_cast<win32::CpuSetInformation*>(buffer.data());
  if (!GetSystemCpuSetInformation(first, size, &size, GetCurrentProcess(), 0)) return sets;
  // Records are walked by their own size fields: later systems may grow them.
  for (size_t offset = 0; offset + 2 * sizeof(DWORD) <= size;) {
    const auto* record = reinterpret_cast<const win32::CpuSetInformation*>(buffer.data() + offset);
    // A zero size would never advance the offset.
    if (record->Size == 0) break;
    // Only CPU-set records that lie wholly inside the buffer are kept.
    if (record->Type == win32::kCpuSetInformationType && offset + sizeof(win32::CpuSetInformation) <= size) {
      sets.push_back({record->CpuSet.Id, record->CpuSet.CoreIndex, record->CpuSet.EfficiencyClass});
    }
    offset += record->Size;
  }
  return sets;
}

bool restrictThreadToCpuSets(std::span<const u32> ids) {
  // Refused, because an empty list would clear the selection instead of restricting it.
  if (ids.empty()) return false;
  static_assert(sizeof(ULONG) == sizeof(u32));
  return SetThreadSelectedCpuSets(GetCurrentThread(), reinterpret_cast<const ULONG*>(ids.data()),
                                  static_cast<ULONG>(ids.size()));
}

// A thread's selected CPU sets are its own: new threads do not inherit them.
// Clearing them returns the thread to the process's default.
void useProcessCpus() { SetThreadSelectedCpuSets(GetCurrentThread(), nullptr, 0); }

void raiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

void lowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

ThreadHandle currentThreadQueryHandle() {
  const HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId());
  return {reinterpret_cast<std::intptr_t>(h), 0};
}

double threadCpuSeconds(const ThreadHandle& thread) {
  const double perSecond = tscPerSecond();
  ULONG64 cycles = 0;
  if (!thread || !QueryThreadCycleTime(asHandle(thread), &cycles)) return 0;
  return static_cast<double>(cycles) / perSecond;
}

double processCpuSeconds() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  // For example, 15,000,000 ticks are 1.5 s.
  auto ticks = [](const FILETIME& t) { return u64{t.dwHighDateTime} << 32 | t.dwLowDateTime; };
  constexpr double kSecondsPerTick = 1e-7;  // FILETIME counts 100 ns
  return static_cast<double>(ticks(kernel) + ticks(user)) * kSecondsPerTick;
}

// Always 0: no CPU time of ended child processes is counted here.
double endedChildrenCpuSeconds() { return 0; }

}  // namespace platform
