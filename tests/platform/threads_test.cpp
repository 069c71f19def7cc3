// The Linux thread calls against what the kernel itself reports in
// /proc/self/task/TID: the CPUs a thread may use (status, Cpus_allowed_list)
// and the CPU time it has used (stat, utime and stime).
#include "platform/threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr double kBurnSeconds = 0.3;

std::string taskFile(pid_t tid, const std::string& name) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of one "Name:\tvalue" line of a status file.
std::string statusValue(const std::string& status, const std::string& key) {
  const size_t at = status.find("\n" + key + ":");
  if (at == std::string::npos) return {};
  const size_t start = status.find_first_not_of(" \t", at + key.size() + 2);
  return status.substr(start, status.find('\n', start) - start);
}

std::string allowedCpus(pid_t tid) { return statusValue(taskFile(tid, "status"), "Cpus_allowed_list"); }

// utime + stime of /proc's stat, in seconds (fields 14 and 15, counted after
// the command name, which may hold spaces, in parentheses).
double statCpuSeconds(const std::string& stat) {
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double procCpuSeconds(pid_t tid) { return statCpuSeconds(taskFile(tid, "stat")); }

// Runs `body` on a new thread and waits for it.
void onThread(const std::function<void()>& body) { std::thread(body).join(); }

TEST(Threads, CpuSetsAreTheProcessCpus) {
  const std::vector<platform::CpuSet> sets = platform::processCpuSets();
  ASSERT_FALSE(sets.empty());
  std::string listed;
  for (const platform::CpuSet& set : sets) listed += (listed.empty() ? "" : ",") + std::to_string(set.id);
  // The kernel writes runs as a-b; compare CPU by CPU.
  std::string allowed = allowedCpus(getpid());
  std::string expanded;
  std::istringstream items(allowed);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t dash = item.find('-');
    const int first = std::stoi(item.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) expanded += (expanded.empty() ? "" : ",") + std::to_string(cpu);
  }
  EXPECT_EQ(listed, expanded);
}

TEST(Threads, RestrictedThreadShowsItsCpuAndItsChildWidensAgain) {
  const std::vector<platform::CpuSet> sets = platform::processCpuSets();
  ASSERT_FALSE(sets.empty());
  const u32 last = sets.back().id;
  const std::string processCpus = allowedCpus(getpid());
  onThread([&] {
    const u32 ids[] = {last};
    ASSERT_TRUE(platform::restrictThreadToCpuSets(ids));
    EXPECT_EQ(allowedCpus(gettid()), std::to_string(last));
    onThread([&] {
      EXPECT_EQ(allowedCpus(gettid()), std::to_string(last)) << "a new thread inherits its starter's CPUs";
      platform::useProcessCpus();
      EXPECT_EQ(allowedCpus(gettid()), processCpus);
    });
  });
  EXPECT_FALSE(platform::restrictThreadToCpuSets({})) << "no CPU is no restriction";
}

TEST(Threads, TimeCriticalIsALowerNiceValueNeverARealTimePolicy) {
  onThread([] {
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    platform::raiseThreadPriority();
    const int after = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_LE(after, before);
    if (geteuid() == 0) {
      EXPECT_LT(after, before) << "root may lower it";
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), before) << "only the calling thread changes";
  });
}

// A thread kept alive until the test has read it.
class HeldThread {
public:
  explicit HeldThread(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          handle_ = platform::currentThreadQueryHandle();
          tid_ = gettid();
          work();
          std::unique_lock lock(m_);
          done_ = true;
          cv_.notify_all();
          cv_.wait(lock, [this] { return released_; });
        }) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return done_; });
  }
  ~HeldThread() {
    {
      const std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  const platform::ThreadHandle& handle() const { return handle_; }
  pid_t tid() const { return tid_; }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false, released_ = false;
  platform::ThreadHandle handle_;
  pid_t tid_ = 0;
  std::thread thread_;
};

TEST(Threads, BurnersSecondsFollowTheKernelsAndASleepersStayNearZero) {
  HeldThread burner([] {
    const platform::ThreadHandle self = platform::currentThreadQueryHandle();
    volatile u64 x = 1;
    while (platform::threadCpuSeconds(self) < kBurnSeconds) x = x * 3 + 1;
  });
  HeldThread sleeper([] {
    for (int i = 0; i < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  const double burnt = platform::threadCpuSeconds(burner.handle());
  EXPECT_GE(burnt, kBurnSeconds);
  // /proc counts in clock ticks (10 ms at 100 Hz).
  EXPECT_NEAR(burnt, procCpuSeconds(burner.tid()), 0.05);
  const double slept = platform::threadCpuSeconds(sleeper.handle());
  EXPECT_LT(slept, 0.02);
  EXPECT_NEAR(slept, procCpuSeconds(sleeper.tid()), 0.02);
}

TEST(Threads, AnEndedThreadGivesZero) {
  platform::ThreadHandle ended;
  onThread([&] {
    ended = platform::currentThreadQueryHandle();
    volatile u64 x = 1;
    for (int i = 0; i < 1'000'000; ++i) x = x * 3 + 1;
    EXPECT_GT(platform::threadCpuSeconds(ended), 0);
  });
  EXPECT_EQ(platform::threadCpuSeconds(ended), 0);
  EXPECT_EQ(platform::threadCpuSeconds(platform::ThreadHandle{}), 0);
}

// The process's seconds hold those of every thread, ended ones included, as
// the kernel counts them for the whole process (/proc/self/stat).
TEST(Threads, ProcessSecondsHoldEveryThreadsAndFollowTheKernels) {
  const double before = platform::processCpuSeconds();
  onThread([] {
    const platform::ThreadHandle self = platform::currentThreadQueryHandle();
    volatile u64 x = 1;
    while (platform::threadCpuSeconds(self) < kBurnSeconds) x = x * 3 + 1;
  });
  const double after = platform::processCpuSeconds();
  EXPECT_GE(after - before, kBurnSeconds);
  std::ifstream in("/proc/self/stat");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NEAR(after, statCpuSeconds(text.str()), 0.05);
}

// A child that ran for a while and was waited for adds its seconds, which
// a single-threaded shell cannot make more than the time that passed.
TEST(Threads, EndedChildrenAddTheirSeconds) {
  const double before = platform::endedChildrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system("i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done");
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(status, 0);
  const double spent = platform::endedChildrenCpuSeconds() - before;
  EXPECT_GT(spent, 0.01);
  EXPECT_LE(spent, elapsed * 1.05 + 0.01);
}

}  // namespace
