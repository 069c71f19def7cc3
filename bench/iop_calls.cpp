// Cost of an IOP library call the host answers, on the irx-bench module:
//   host call: a loop calling a bound host function (thbase's GetThreadId),
//     against the same loop calling a two-instruction R3000 function; calls
//     per second as a ratio of the R3000 function's, bar 1.0: a call the
//     host answers costs no more than the code it stands in for.
//   load: IopKernel::loadModule of irx-calls (placing, relocating, linking
//     and running its start routine), against the interpreter running as
//     many steps of the R3000 loop; the ratio is what the loader costs
//     beyond its start routine's instructions.
// Best of the rounds, the variants taking turns in each round.
// Run a release build: build/release/bench/bench_iop_calls [millions of calls per run] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "best_time.h"
#include "iop/iop_kernel.h"
#include "support/iop_program.h"
#include "support/irx_fixture.h"

namespace {

using testing_support::IopMachine;
using testing_support::IrxFixture;

constexpr u64 kDefaultMillions = 20;
constexpr int kDefaultRounds = 5;
constexpr u64 kStepsPerCall = 8;  // a generous bound on the loop's steps per call
constexpr u64 kLoopSteps = 6;    // the R3000 loop's steps a call: jal, its slot, the function's two, bne, its slot
constexpr u32 kNoThread = 0;     // GetThreadId outside any thread
constexpr double kCallBar = 1.0;

// irx-bench loaded on a fresh IOP.
struct BenchModule {
  IopMachine m;
  IrxFixture module = IrxFixture::read("irx-bench");
  bool loaded = false;

  BenchModule() {
    std::string message;
    loaded = module.ok() && m.iop.loadModule(module.bytes, "host:bench.irx", message);
    if (!loaded) std::fprintf(stderr, "error: loading irx-bench: %s\n", message.c_str());
  }
  // Runs the loop at `symbol` for `calls` calls; false when it did not
  // return the sum of `each` a call.
  bool run(const char* symbol, u64 calls, u32 each) {
    const u32 entry = m.iop.modules.back().base + module.offset(symbol);
    const IopMachine::Call c = m.call(entry, static_cast<u32>(calls), calls * kStepsPerCall + 1000);
    return c.returned && c.v0 == static_cast<u32>(calls * each);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const u64 calls = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions) * 1'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  const IrxFixture callsModule = IrxFixture::read("irx-calls");
  BenchModule bench;
  if (!bench.loaded || !callsModule.ok()) {
    std::fprintf(stderr, "error: irx-bench or irx-calls is missing: build the fixtures first\n");
    return 1;
  }

  BestTime host, code, load, loadReference;
  u64 startSteps = 0;
  for (int round = 0; round < rounds; ++round) {
    bool ok = true;
    host.time([&] { ok &= bench.run("loop_host", calls, kNoThread); });
    code.time([&] { ok &= bench.run("loop_code", calls, 1); });
    IopMachine fresh;
    std::string message;
    const u64 before = fresh.iop.instructions;
    load.time([&] { ok &= fresh.iop.loadModule(callsModule.bytes, "host:calls.irx", message); });
    startSteps = fresh.iop.instructions - before;
    // As many interpreted steps, on the loop of R3000 calls.
    loadReference.time([&] { ok &= bench.run("loop_code", std::max<u64>(startSteps / kLoopSteps, 1), 1); });
    if (!ok) {
      std::fprintf(stderr, "error: a run failed: %s %s\n", message.c_str(), bench.m.iop.error.c_str());
      return 1;
    }
  }

  const double hostRate = static_cast<double>(calls) / host.best;
  const double codeRate = static_cast<double>(calls) / code.best;
  const double callRatio = hostRate / codeRate;
  std::printf("best of %d rounds, %llu calls per run\n", rounds, static_cast<unsigned long long>(calls));
  std::printf("%-10s %14s %14s %8s\n", "", "measured", "reference", "ratio");
  std::printf("%-10s %12.1f M %12.1f M %8.3f%s   (calls per second: host function, R3000 function)\n", "host call",
              hostRate / 1e6, codeRate / 1e6, callRatio, callRatio >= kCallBar ? "" : "  (below the bar)");
  std::printf("%-10s %11.1f us %11.1f us %8.3f   (loadModule of irx-calls, its start routine %llu steps; "
              "as many interpreted steps)\n",
              "load", load.best * 1e6, loadReference.best * 1e6, load.best / loadReference.best,
              static_cast<unsigned long long>(startSteps));
  return 0;
}
