#include "platform/word_wait.h"

#include <windows.h>

namespace platform {
namespace {

// Waking this many one by one costs more system calls than waking all.
constexpr u32 kSingleWakes = 8;

void* address(const std::atomic<u32>& word) { return const_cast<std::atomic<u32>*>(&word); }

}  // namespace

void waitOnWord(const std::atomic<u32>& word, u32 expected) {
  WaitOnAddress(address(word), &expected, sizeof(expected), INFINITE);
}

void waitOnWord(const std::atomic<u32>& word, u32 expected, std::chrono::microseconds limit) {
  // Whole milliseconds, at least one: the system's unit.
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
  WaitOnAddress(address(word), &expected, sizeof(expected), static_cast<DWORD>(milliseconds < 1 ? 1 : milliseconds));
}

void wakeOnWord(std::atomic<u32>& word, u32 count) {
  if (count >= kSingleWakes) {
    WakeByAddressAll(address(word));
    return;
  }
  for (u32 i = 0; i < count; ++i) WakeByAddressSingle(address(word));
}

void wakeAllOnWord(std::atomic<u32>& word) { WakeByAddressAll(address(word)); }

}  // namespace platform
