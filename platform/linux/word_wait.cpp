#include "platform/word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace platform {
namespace {

// The futex of the word: the process's own (no shared mapping), so the
// private operations, which skip the kernel's look-up of shared memory.
long futex(const std::atomic<u32>& word, int operation, u32 value) {
  return syscall(SYS_futex, const_cast<std::atomic<u32>*>(&word), operation, value, nullptr, nullptr, 0);
}

}  // namespace

void waitOnWord(const std::atomic<u32>& word, u32 expected) { futex(word, FUTEX_WAIT_PRIVATE, expected); }

void wakeOnWord(std::atomic<u32>& word, u32 count) {
  if (count == 0) return;
  futex(word, FUTEX_WAKE_PRIVATE, count > INT_MAX ? INT_MAX : count);
}

void wakeAllOnWord(std::atomic<u32>& word) { futex(word, FUTEX_WAKE_PRIVATE, INT_MAX); }

}  // namespace platform
