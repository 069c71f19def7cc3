#pragma once
// Sleeping on a 32-bit word until another thread changes it and wakes the
// sleepers: a futex on Linux, WaitOnAddress on Windows. std::atomic::wait
// does the same, but it spins and yields before it sleeps (a caller that has
// spun already pays twice) and wakes either one sleeper or all of them.
#include <atomic>
#include <chrono>

#include "common/types.h"

namespace platform {

static_assert(sizeof(std::atomic<u32>) == sizeof(u32) && std::atomic<u32>::is_always_lock_free,
              "the system waits on the word itself");

// Sleeps while `word` holds `expected` (at most `limit`, when given); returns
// at once when it does not. It may also return without a change, so the
// caller tests again.
void waitOnWord(const std::atomic<u32>& word, u32 expected);
void waitOnWord(const std::atomic<u32>& word, u32 expected, std::chrono::microseconds limit);

// Wakes up to `count` threads asleep on `word` (count 0 wakes none).
void wakeOnWord(std::atomic<u32>& word, u32 count);

// Wakes every thread asleep on `word`.
void wakeAllOnWord(std::atomic<u32>& word);

}  // namespace platform
