// Cost of the IOP kernel around the R3000 interpreter, on functions of the
// iop-kernel fixture:
//   pace: a loop run by IopKernel::update at its worst pace (the EE clock
//     moved 4,096 cycles per update: 1,512 steps each, the SPU2 silent),
//     against one runIop call running the same loop; bar 0.9.
//   switching: two threads handing a semaphore to each other (a thread
//     switch about every 20 instructions), against one thread running the
//     same loop on a semaphore that never blocks it; bar 0.5.
// Each figure is steps per second as a ratio of its reference's, timed in
// the same run, best of the rounds.
// Run a release build: build/release/bench/bench_iop_kernel [millions of steps per run] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "iop/iop_kernel.h"
#include "iop/r3000.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;

constexpr u64 kDefaultMillions = 50;
constexpr int kDefaultRounds = 5;
constexpr u64 kWorstPace = IopKernel::kMinStep;  // EE cycles per update
constexpr u64 kLongUpdate = 16'000'000;          // EE cycles: the full 2,000,000 steps per update
constexpr double kPaceBar = 0.9;
constexpr double kSwitchBar = 0.5;

// Steps per second of `run`, which runs about `steps` steps and returns how many.
double rate(const std::function<u64()>& run) {
  const auto start = std::chrono::steady_clock::now();
  const u64 steps = run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds > 0 ? static_cast<double>(steps) / seconds : 0;
}

// Updates until `steps` steps ran; the steps.
u64 updateFor(IopKernelMachine& x, u64 steps, u64 pace) {
  const u64 first = x.k.instructions;
  while (x.k.instructions - first < steps && x.k.error.empty()) x.advance(pace);
  return x.k.instructions - first;
}

double paceUnderUpdate(u64 steps) {
  IopKernelMachine x;
  x.started("spin_forever", 8, 0);
  return rate([&] { return updateFor(x, steps, kWorstPace); });
}

double paceOfOneRun(u64 steps) {
  IopKernelMachine x;
  x.k.regs.pc = x.fn("spin_forever");
  x.k.regs.npc = x.k.regs.pc + 4;
  return rate([&] { return runIop(x.k, steps); });
}

// Two threads with crossed semaphores, or one on a semaphore it gives back.
double handOver(u64 steps, bool twoThreads) {
  IopKernelMachine x;
  x.k.semaphores.push_back({true, 1, 1, {}});
  x.k.semaphores.push_back({true, 0, 1, {}});
  if (twoThreads) {
    x.started("hand_over", 8, 1 | 2 << 16);
    x.started("hand_over", 8, 2 | 1 << 16);
  } else {
    x.started("hand_over", 8, 1 | 1 << 16);
  }
  const double r = rate([&] { return updateFor(x, steps, kLongUpdate); });
  return x.k.error.empty() ? r : 0;
}

void print(const char* what, double measured, double reference, double bar) {
  const double ratio = reference > 0 ? measured / reference : 0;
  std::printf("%-10s %12.1f %12.1f %8.3f%s\n", what, measured / 1e6, reference / 1e6, ratio,
              ratio >= bar ? "" : "  (below the bar)");
}

}  // namespace

int main(int argc, char** argv) {
  const u64 steps = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions) * 1'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  if (!IopKernelMachine().placed) {
    std::fprintf(stderr, "error: iop-kernel is missing: build the fixtures first\n");
    return 1;
  }
  double pace = 0, onePace = 0, switching = 0, oneThread = 0;
  for (int round = 0; round < rounds; ++round) {
    pace = std::max(pace, paceUnderUpdate(steps));
    onePace = std::max(onePace, paceOfOneRun(steps));
    switching = std::max(switching, handOver(steps, true));
    oneThread = std::max(oneThread, handOver(steps, false));
  }
  std::printf("best of %d rounds, %llu steps per run\n", rounds, static_cast<unsigned long long>(steps));
  std::printf("%-10s %12s %12s %8s\n", "", "M steps/s", "reference", "ratio");
  print("pace", pace, onePace, kPaceBar);
  print("switching", switching, oneThread, kSwitchBar);
  return 0;
}
