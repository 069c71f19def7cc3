#include "platform/word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace platform {
namespace {

// The futex of the word: the process's own (no shared mapping), so the
// private operations, which skip the kernel's look-up of shared memory.
long futex(const std::atomic<u32>& word, int operation, u32 value, const timespec* timeout = nullptr) {
  return syscall(SYS_futex, const_cast<std::atomic<u32>*>(&word), operation, value, timeout, nullptr, 0);
}

}  // namespace

void waitOnWord(const std::atomic<u32>& word, u32 expected) { futex(word, FUTEX_WAIT_PRIVATE, expected); }

void waitOnWord(const std::atomic<u32>& word, u32 expected, std::chrono::microseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(limit - seconds).count())};
  futex(word, FUTEX_WAIT_PRIVATE, expected, &timeout);
}

void wakeOnWord(std::atomic<u32>& word, u32 count) {
  if (count == 0) return;
  futex(word, FUTEX_WAKE_PRIVATE, count > INT_MAX ? INT_MAX : count);
}

void wakeAllOnWord(std::atomic<u32>& word) { futex(word, FUTEX_WAKE_PRIVATE, INT_MAX); }

}  // namespace platform
