// Sleeping on a word and waking a given number of its sleepers, checked
// against the kernel's view of the threads (/proc/self/task/TID/stat: a
// thread asleep in the futex is in state S).
#include "platform/word_wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 5s;
constexpr auto kSettle = 100ms;  // for a woken thread to run and count itself
constexpr std::chrono::microseconds kLongSleep = std::chrono::minutes(1);

// The state letter of a thread of this process: the field after the name.
char threadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

template <class Condition>
bool waitUntil(Condition condition) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WordWait, ReturnsAtOnceWhenTheWordDiffers) {
  std::atomic<u32> word{7};
  platform::waitOnWord(word, 6, kLongSleep);  // would sleep for good if it compared wrongly
  platform::waitOnWord(word, 6);              // likewise without a limit
  SUCCEED();
}

TEST(WordWait, ReturnsAfterTheLimit) {
  std::atomic<u32> word{0};
  const auto start = std::chrono::steady_clock::now();
  platform::waitOnWord(word, 0, std::chrono::milliseconds(20));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 15ms);  // it slept, and came back unwoken
}

TEST(WordWait, WakesAsManySleepersAsAskedThenTheRest) {
  constexpr int kSleepers = 3;
  std::atomic<u32> word{0};
  std::atomic<int> woken{0};
  std::array<std::atomic<pid_t>, kSleepers> ids{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSleepers; ++i) {
    threads.emplace_back([&, i] {
      ids[i].store(gettid());
      while (word.load() == 0) platform::waitOnWord(word, 0, kLongSleep);
      woken.fetch_add(1);
    });
  }
  ASSERT_TRUE(waitUntil([&] {
    for (const std::atomic<pid_t>& id : ids) {
      if (id.load() == 0 || threadState(id.load()) != 'S') return false;
    }
    return true;
  }));
  // The word changes first: a sleeper not woken stays asleep all the same.
  word.store(1);
  platform::wakeOnWord(word, 0);
  platform::wakeOnWord(word, 2);
  ASSERT_TRUE(waitUntil([&] { return woken.load() == 2; }));
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(woken.load(), 2);
  platform::wakeAllOnWord(word);
  EXPECT_TRUE(waitUntil([&] { return woken.load() == kSleepers; }));
  for (std::thread& t : threads) t.join();
}

}  // namespace
