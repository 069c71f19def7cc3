// Samples of other threads' instruction addresses, named by the symbol table.
#include "platform/thread_sampling.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr int kSamples = 20;

constexpr int kMaxAttempts = 10 * kSamples;  // a sample of a thread waiting for a CPU may be given up on

bool stopSpinning = false;  // read and written with atomic built-ins, which need no call even unoptimised

// __LINE__ + 1 is the line holding spinHere's definition. SymbolsOfAKnownFunction expects the line
// table to report this line for spinHere's address.
constexpr u32 kSpinHereLine = __LINE__ + 1;
// noinline keeps spinHere a function of its own, so both a sampled address inside the loop and
// &spinHere resolve to its name.
__attribute__((noinline)) void spinHere() {
  while (!__atomic_load_n(&stopSpinning, __ATOMIC_RELAXED)) {
  }
}

// A thread spinning in spinHere while the test samples it.
class Spinner {
public:
  // With blockSamples the thread blocks SIGPROF before it publishes its handle, and such a thread
  // gives no sample. The constructor spins until ready_ is set, so handle() is filled in before it
  // returns.
  explicit Spinner(bool blockSamples = false)
      : thread_([this, blockSamples] {
          if (blockSamples) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPROF);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
          }
          handle_ = platform::currentThreadSampleHandle();
          ready_ = true;
          spinHere();
        }) {
    while (!ready_) std::this_thread::yield();
  }
  // stopSpinning is one global flag for every Spinner. It is reset after the join so that a
  // Spinner made later spins again and does not return at once.
  ~Spinner() {
    __atomic_store_n(&stopSpinning, true, __ATOMIC_RELAXED);
    thread_.join();
    __atomic_store_n(&stopSpinning, false, __ATOMIC_RELAXED);
  }
  const platform::ThreadHandle& handle() const { return handle_; }

private:
  platform::ThreadHandle handle_;
  std::atomic<bool> ready_ = false;
  std::thread thread_;
};

TEST(ThreadSampling, SamplesLandInTheFunctionTheThreadRuns) {
  Spinner spinner;
  platform::SymbolTable symbols;
  int sampled = 0;
  // Tries at most kMaxAttempts times. A failed sample is skipped and not counted, so the test ends
  // once kSamples addresses have been checked.
  for (int i = 0; i < kMaxAttempts && sampled < kSamples; ++i) {
    u64 address = 0;
    if (!platform::sampleInstructionAddress(spinner.handle(), address)) continue;
    ++sampled;
    EXPECT_EQ(symbols.lookup(address).function, "(anonymous namespace)::spinHere()") << std::hex << address;
  }
  EXPECT_EQ(sampled, kSamples);
}

TEST(ThreadSampling, SymbolsOfAKnownFunction) {
  platform::SymbolTable symbols;
  const platform::CodeSymbols found = symbols.lookup(reinterpret_cast<u64>(&spinHere));
  EXPECT_EQ(found.function, "(anonymous namespace)::spinHere()");
  ASSERT_TRUE(found.line.has_value());
  EXPECT_TRUE(found.line->file.ends_with("thread_sampling_test.cpp")) << found.line->file;
  EXPECT_EQ(found.line->line, kSpinHereLine);
  EXPECT_EQ(found.line->function, found.function) << "not inlined";

  // 0x10 lies inside no symbol, so the lookup gives an empty function name and no line.
  const platform::CodeSymbols nothing = symbols.lookup(0x10);
  EXPECT_TRUE(nothing.function.empty());
  EXPECT_FALSE(nothing.line.has_value());
}

TEST(ThreadSampling, AThreadThatDoesNotAnswerIsSkippedAndTheNextAnswersItself) {
  Spinner deaf(true);
  u64 address = 0;
  // Asked twice: the blocked thread fails on the second try as well, and the sampler is not left
  // stuck on it.
  EXPECT_FALSE(platform::sampleInstructionAddress(deaf.handle(), address));
  EXPECT_FALSE(platform::sampleInstructionAddress(deaf.handle(), address));
  Spinner other;
  platform::SymbolTable symbols;
  bool answered = false;
  // The unblocked Spinner made afterwards must still answer within kMaxAttempts tries.
  for (int i = 0; i < kMaxAttempts && !answered; ++i) answered = platform::sampleInstructionAddress(other.handle(), address);
  ASSERT_TRUE(answered);
  EXPECT_EQ(symbols.lookup(address).function, "(anonymous namespace)::spinHere()");
}

TEST(ThreadSampling, AnEndedThreadCannotBeSampled) {
  platform::ThreadHandle ended;
  // The handle outlives its thread. Sampling it after the join must fail, and so must sampling a
  // default-made handle.
  std::thread([&] { ended = platform::currentThreadSampleHandle(); }).join();
  u64 address = 0;
  EXPECT_FALSE(platform::sampleInstructionAddress(ended, address));
  EXPECT_FALSE(platform::sampleInstructionAddress(platform::ThreadHandle{}, address));
}

}  // namespace
