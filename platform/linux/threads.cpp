#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/linux/cpu_topology.h"

namespace platform {
namespace {

constexpr const char* kSysDevices = "/sys/devices";
// Well below the default 0 without reaching the range that audio servers and
// other latency-bound system threads use.
constexpr int kTimeCriticalNice = -10;
constexpr int kLowestNice = -20;  // RLIMIT_NICE counts down from 20 to this
constexpr int kHighestNice = 19;
constexpr int kBelowNormalStep = 2;  // Windows' below-normal is two steps down
constexpr size_t kFirstMaskCpus = 1024;

// A CPU mask of any width (cpu_set_t alone holds 1,024 CPUs).
struct CpuMask {
  struct Free {
    void operator()(cpu_set_t* set) const { CPU_FREE(set); }
  };
  explicit CpuMask(size_t cpus) : bytes(CPU_ALLOC_SIZE(cpus)), set(CPU_ALLOC(cpus)) { CPU_ZERO_S(bytes, set.get()); }
  size_t bytes;
  std::unique_ptr<cpu_set_t, Free> set;
};

// The CPUs of the process's affinity, read once before any thread of ours
// restricts itself (the first pin asks for the CPU sets before it restricts).
// The main thread's mask stands for the process's.
const std::vector<u32>& processCpus() {
  static const std::vector<u32> cpus = [] {
    std::vector<u32> out;
    for (size_t n = kFirstMaskCpus;; n *= 2) {
      CpuMask mask(n);
      if (sched_getaffinity(getpid(), mask.bytes, mask.set.get()) == 0) {
        for (size_t cpu = 0; cpu < n; ++cpu) {
          if (CPU_ISSET_S(cpu, mask.bytes, mask.set.get())) out.push_back(static_cast<u32>(cpu));
        }
        return out;
      }
      // EINVAL: the kernel's mask is wider than ours.
      if (errno != EINVAL || n >= (size_t{1} << 20)) return out;
    }
  }();
  return cpus;
}

}  // namespace

std::vector<CpuSet> processCpuSets() { return linux_cpu::cpuSetsFromSysfs(processCpus(), kSysDevices); }

bool restrictThreadToCpuSets(std::span<const u32> ids) {
  if (ids.empty()) return false;
  CpuMask mask(size_t{*std::max_element(ids.begin(), ids.end())} + 1);
  for (const u32 cpu : ids) CPU_SET_S(cpu, mask.bytes, mask.set.get());
  return sched_setaffinity(0, mask.bytes, mask.set.get()) == 0;
}

void useProcessCpus() { restrictThreadToCpuSets(processCpus()); }

void raiseThreadPriority() {
  const pid_t tid = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0 || current <= kTimeCriticalNice) return;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kTimeCriticalNice) == 0) return;
  // Without the right to any value, RLIMIT_NICE may still allow one down to 20 - limit.
  rlimit limit{};
  if (getrlimit(RLIMIT_NICE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const int floor = std::max(kLowestNice, 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40)));
  const int target = std::max(floor, kTimeCriticalNice);
  if (target < current) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), target);
}

void lowerThreadPriority() {
  const pid_t tid = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(current + kBelowNormalStep, kHighestNice));
}

ThreadHandle currentThreadQueryHandle() {
  clockid_t clock{};
  if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return {};
  return {gettid(), static_cast<int>(clock)};
}

double threadCpuSeconds(const ThreadHandle& thread) {
  // The clock names the thread by its id: once the thread has ended, the
  // kernel refuses it.
  timespec t{};
  if (!thread || clock_gettime(static_cast<clockid_t>(thread.clock), &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double endedChildrenCpuSeconds() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace platform
