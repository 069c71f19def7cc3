// A sample is a signal: the sampler sends SIGPROF to the thread, whose
// handler stores the instruction address of the interrupted code and posts a
// semaphore that the sampler waits on for a while. The handler is installed
// with SA_RESTART, so that the sampled threads' system calls are restarted
// rather than failed; those that are never restarted (sleeps, waits with a
// time-out) retry on EINTR where this program makes them.
#include "platform/thread_sampling.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {
namespace {

constexpr int kSampleSignal = SIGPROF;
// A thread that has not answered in 50 ms is skipped; one that only waited
// for a CPU on a busy machine answers well within that.
constexpr long kAnswerTimeoutNs = 50'000'000;
constexpr long kNsPerSecond = 1'000'000'000;

// The one request in flight, as one word: its number above the id of the
// thread asked (0 between requests). A handler answers only on the thread
// asked, into the slot of the request it saw, and names that request; so a
// late answer to a request given up on is never taken for a newer one.
struct Request {
  static constexpr size_t kSlots = 16;
  std::atomic<u64> current{0};
  std::atomic<u64> answered{0};
  std::array<std::atomic<u64>, kSlots> addresses{};
  sem_t posted;
};
static_assert(std::atomic<u64>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

u64 requestWord(u64 number, pid_t thread) { return number << 32 | static_cast<u32>(thread); }

Request& request() {
  static Request r;
  return r;
}

void onSampleSignal(int, siginfo_t*, void* context) {
  const int savedErrno = errno;
  Request& r = request();
  const u64 word = r.current.load(std::memory_order_acquire);
  if (word != 0 && static_cast<u32>(word) == static_cast<u32>(syscall(SYS_gettid))) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    r.addresses[(word >> 32) % Request::kSlots].store(static_cast<u64>(uc->uc_mcontext.gregs[REG_RIP]),
                                                      std::memory_order_relaxed);
    r.answered.store(word, std::memory_order_release);
    sem_post(&r.posted);
  }
  errno = savedErrno;
}

// The handler stays installed for the rest of the process: a late signal
// must never meet SIGPROF's default action, which ends the process.
bool installHandler() {
  static const bool installed = [] {
    if (sem_init(&request().posted, 0, 0) != 0) return false;
    struct sigaction action {};
    action.sa_sigaction = onSampleSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(kSampleSignal, &action, nullptr) == 0;
  }();
  return installed;
}

timespec deadlineAfter(long ns) {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);  // sem_timedwait counts on the real-time clock
  t.tv_nsec += ns;
  t.tv_sec += t.tv_nsec / kNsPerSecond;
  t.tv_nsec %= kNsPerSecond;
  return t;
}

}  // namespace

ThreadHandle currentThreadSampleHandle() {
  installHandler();
  return currentThreadQueryHandle();
}

bool sampleInstructionAddress(const ThreadHandle& thread, u64& address) {
  static std::mutex turn;
  const std::lock_guard lock(turn);
  if (!thread || !installHandler()) return false;
  Request& r = request();
  static u64 lastNumber = 0;
  const u64 number = ++lastNumber;
  const u64 word = requestWord(number, static_cast<pid_t>(thread.id));
  r.current.store(word, std::memory_order_release);
  bool answered = false;
  if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread.id), kSampleSignal) == 0) {
    const timespec deadline = deadlineAfter(kAnswerTimeoutNs);
    // Posts left by answers to requests given up on are passed over.
    while (!answered) {
      if (sem_timedwait(&r.posted, &deadline) != 0) {
        if (errno == EINTR) continue;
        break;  // timed out
      }
      answered = r.answered.load(std::memory_order_acquire) == word;
    }
  }
  r.current.store(0, std::memory_order_release);
  if (answered) address = r.addresses[number % Request::kSlots].load(std::memory_order_relaxed);
  return answered;
}

// Linux sleeps already have a fine resolution.
MillisecondTimer::MillisecondTimer() = default;
MillisecondTimer::~MillisecondTimer() = default;

}  // namespace platform
