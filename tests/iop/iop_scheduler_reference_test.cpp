// The kernel's scheduler against a second one written here from the rules
// alone (ready stamps, priorities, waiter FIFOs, wakeup counts, result
// codes): four R3000 threads make a random run of thread and semaphore
// calls, and after every call the current thread, each thread's state and
// priority and every result known to both agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "iop/iop_kernel.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;
using State = IopThreadState;

// A second scheduler kept in step with the kernel's: the wrapped host calls below feed it every
// call, and it holds, per thread, the state, priority, ready stamp, banked wakeups and expected
// v0.
struct Reference {
  struct Thread {
    s32 priority = 0;
    State state = State::kDormant;
    // Set from stamps each time the thread becomes ready; lower means ready longer.
    u64 stamp = 0;
    // Wakeups that came while the thread was not asleep; a later sleep call uses one up instead of
    // blocking.
    s32 wakeups = 0;
    bool knownResult = false;  // v0 was set by a call or a wake and the thread has not run since
    u32 result = 0;
  };
  struct Semaphore {
    s32 count = 0;
    s32 max = 0;
    std::deque<int> waiters;
  };
  std::vector<Thread> threads;
  std::vector<Semaphore> semaphores;
  // Index of the running thread, -1 when none is ready.
  int current = -1;
  u64 stamps = 0;

  // The smallest priority runs; among equals the current thread keeps
  // running, else the one ready the longest.
  int pick() const {
    std::vector<int> ready;
    for (int i = 0; i < static_cast<int>(threads.size()); ++i) {
      if (threads[i].state == State::kReady) ready.push_back(i);
    }
    if (ready.empty()) return -1;
    // Example: with priorities 8, 7, 8, 9 all ready, index 1 (priority 7) runs; if it then blocks,
    // indices 0 and 2 tie at 8 and index 0, stamped first at start, runs.
    s32 top = threads[ready[0]].priority;
    for (int i : ready) top = std::min(top, threads[i].priority);
    std::erase_if(ready, [&](int i) { return threads[i].priority != top; });
    // The running thread keeps the processor against equals, even ones stamped earlier.
    if (std::find(ready.begin(), ready.end(), current) != ready.end()) return current;
    return *std::min_element(ready.begin(), ready.end(),
                             [&](int a, int b) { return threads[a].stamp < threads[b].stamp; });
  }
  void ready(int t, u32 result) {
    threads[t].state = State::kReady;
    // A fresh stamp queues the thread behind every equal already ready.
    threads[t].stamp = ++stamps;
    threads[t].result = result;
    threads[t].knownResult = true;
  }
  // Only the current thread blocks; its v0 is expected to be 0 when it resumes.
  void block(State state) {
    threads[current].state = state;
    threads[current].result = 0;
    threads[current].knownResult = true;
  }

  // The call `name` made by the current thread with a0 and a1.
  void call(const std::string& name, u32 a0, u32 a1) {
    // Kept because pick reassigns current at the end.
    const int me = current;
    Thread& caller = threads[me];
    caller.knownResult = true;
    caller.result = 0;
    // a0 is a 1-based semaphore id; 0 or any id past the list gives no semaphore, and each
    // semaphore call then returns -408.
    auto semaphore = [&]() -> Semaphore* { return a0 >= 1 && a0 <= semaphores.size() ? &semaphores[a0 - 1] : nullptr; };
    if (name == "thsemap#8") {
      if (semaphore() == nullptr) {
        caller.result = static_cast<u32>(-408);
      } else if (semaphore()->count > 0) {
        --semaphore()->count;
      } else {
        // Waiters queue in call order; thsemap#6 releases from the front.
        semaphore()->waiters.push_back(me);
        block(State::kSema);
      }
    } else if (name == "thsemap#6") {
      Semaphore* s = semaphore();
      if (s == nullptr) {
        caller.result = static_cast<u32>(-408);
      } else if (!s->waiters.empty()) {
        const int t = s->waiters.front();
        s->waiters.pop_front();
        ready(t, 0);
      } else if (s->count < s->max) {
        ++s->count;
      } else {
        // Signalling a semaphore at its max with no waiters returns -420.
        caller.result = static_cast<u32>(-420);
      }
    } else if (name == "thsemap#9") {
      Semaphore* s = semaphore();
      if (s == nullptr) {
        caller.result = static_cast<u32>(-408);
      } else if (s->count <= 0) {
        // thsemap#9 never blocks: an empty semaphore returns -419.
        caller.result = static_cast<u32>(-419);
      } else {
        --s->count;
      }
    } else if (name == "thbase#24") {
      // A banked wakeup is used up instead of sleeping.
      if (caller.wakeups > 0) {
        --caller.wakeups;
      } else {
        block(State::kSleep);
      }
    } else if (name == "thbase#25") {
      // a0 is a 1-based thread id; out of range returns -407.
      if (a0 < 1 || a0 > threads.size()) {
        caller.result = static_cast<u32>(-407);
      } else if (threads[a0 - 1].state == State::kSleep) {
        ready(static_cast<int>(a0 - 1), 0);
      } else {
        // A thread not asleep banks the wakeup in its count.
        ++threads[a0 - 1].wakeups;
      }
    } else if (name == "thbase#14") {
      // An a0 of 0 means the caller; the priority is a1 as given.
      threads[a0 == 0 ? me : static_cast<int>(a0 - 1)].priority = static_cast<s32>(a1);
    } else if (name == "thbase#20") {
      // Returns the caller's 1-based id.
      caller.result = static_cast<u32>(me + 1);
    } else if (name == "thread exit") {
      caller.state = State::kDormant;
      // The v0 of an exited thread is no longer compared.
      caller.knownResult = false;
    }
    // Rescheduled after every call, whether or not anything blocked or woke.
    current = pick();
  }
};

TEST(IopSchedulerReference, RandomCallsAgreeWithASecondScheduler) {
  const u32 seeds[] = {1, 2, 0x1234, 0xBEEF, 77, 2026};
  for (const u32 seed : seeds) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    Reference ref;
    // One thread leads and two tie, so both the priority rule and the stamp rule come into play.
    const s32 priorities[] = {8, 7, 8, 9};
    for (int i = 0; i < 2; ++i) {
      // Two semaphores on each side, count 1 and max 2.
      x.k.semaphores.push_back({true, 1, 2, {}});
      ref.semaphores.push_back({1, 2, {}});
    }
    for (int i = 0; i < 4; ++i) {
      x.thread("random_calls", priorities[i]);
      ref.threads.push_back({priorities[i]});
    }
    int calls = 0;
    std::string mismatch;
    // Every call the threads make goes through the reference too.
    for (const char* name : {"thsemap#6", "thsemap#8", "thsemap#9", "thbase#14", "thbase#20", "thbase#24",
                             "thbase#25", "thread exit"}) {
      auto it = std::find_if(x.k.hle.begin(), x.k.hle.end(), [&](const HleEntry& e) { return e.name == name; });
      ASSERT_NE(it, x.k.hle.end()) << name;
      // Each wrapped entry runs the kernel's own function, then the reference, then compares the
      // two.
      it->function = [&x, &ref, &calls, &mismatch, name, original = it->function] {
        // Arguments and caller are taken before the kernel call, which can switch threads and
        // their registers.
        const u32 a0 = x.k.regs.gpr[IopRegs::kA0], a1 = x.k.regs.gpr[IopRegs::kA1];
        const int caller = x.k.current;
        if (caller != ref.current && mismatch.empty()) mismatch = "the caller differs";
        original();
        ref.call(name, a0, a1);
        ++calls;
        // The first mismatch is kept; later ones could follow from it.
        if (!mismatch.empty()) return;
        if (x.k.current != ref.current) mismatch = std::string("the current thread differs after ") + name;
        for (size_t t = 0; t < ref.threads.size() && mismatch.empty(); ++t) {
          const IopThread& k = x.k.threads[t];
          const Reference::Thread& r = ref.threads[t];
          // The running thread's v0 is in the live registers, every other thread's is in its saved
          // context.
          const u32 v0 = (static_cast<int>(t) == x.k.current ? x.k.regs : k.context).gpr[IopRegs::kV0];
          if (k.state != r.state || k.priority != r.priority || k.wakeupCount != r.wakeups ||
              (r.knownResult && v0 != r.result)) {
            mismatch = "thread " + std::to_string(t + 1) + " differs after " + name + " of thread " +
                       std::to_string(caller + 1);
          }
        }
      };
    }
    for (int i = 0; i < 4; ++i) {
      // Thread i starts with seed * 4 + i, e.g. seed 2 gives 8 to 11.
      x.k.startThread(i, seed * 4 + static_cast<u32>(i), 0);
      ref.ready(i, 0);
      // The start value is not modelled, so v0 is not compared until a call sets it.
      ref.threads[i].knownResult = false;
      // Threads start in index order, so they get stamps 1 to 4 in that order.
      ref.current = ref.pick();
    }
    // Twenty advances of 8000 each.
    for (int update = 0; update < 20; ++update) x.advance(8000);
    EXPECT_EQ(mismatch, "") << "seed " << seed;
    EXPECT_EQ(x.k.error, "") << "seed " << seed;
    // Fewer than 30 calls would mean every thread blocked before much was compared.
    EXPECT_GE(calls, 30) << "seed " << seed << ": too few calls before every thread waited";
  }
}

}  // namespace
