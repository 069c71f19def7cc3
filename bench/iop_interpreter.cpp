// Speed of the IOP's R3000 interpreter: runIop on the flat builds of two
// differential programs (switch: branchy integer, sort: load/store), scaled
// to about a second each, against qemu-mipsel running their R3000 Linux
// builds at the same scale. The two take turns in each round and the best
// round of each counts; time is processor time (this process for the IOP,
// the ended child for qemu, whose start-up it includes). Both run the same
// code, so runIop's steps count the instructions of either; the figure is
// IOP steps per second as a ratio of qemu's instructions per second.
// Run a release build: build/release/bench/bench_iop_interpreter [millions of steps per program] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "differential_tools.h"
#include "platform/threads.h"
#include "support/iop_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FlatImage;
using testing_support::IopMachine;
using bench::kFixtures;
using bench::quote;
using bench::tool;

struct Workload {
  const char* program;
  const char* kind;
};
constexpr Workload kWorkloads[] = {
    {"switch", "branchy integer"},
    {"sort", "load/store"},
};

constexpr u64 kDefaultMillions = 250;  // steps per program: about a second at the bar
constexpr int kDefaultRounds = 5;
constexpr double kBar = 0.15;          // IOP steps per second against qemu's instructions per second
constexpr u64 kStepLimit = ~u64{0};
constexpr u32 kResultCapacity = 1024;  // RESULT_CAPACITY of differential.h

struct IopRun {
  bool ok = false;
  u64 steps = 0;
  double seconds = 0;
  std::vector<u32> results;  // count word, then the words
};

IopRun runOnIop(IopMachine& m, const FlatImage& image, u32 scale) {
  IopRun run;
  const double start = platform::processCpuSeconds();
  const IopMachine::Call call = m.call(image.symbol("differential_run"), scale, kStepLimit);
  run.seconds = platform::processCpuSeconds() - start;
  run.steps = call.steps;
  const std::vector<u32> count = m.words(call.v0, 1);
  run.ok = call.returned && m.iop.error.empty() && !count.empty() && count[0] <= kResultCapacity;
  if (run.ok) run.results = m.words(call.v0, count[0] + 1);
  if (!m.iop.error.empty()) std::fprintf(stderr, "error: %s\n", m.iop.error.c_str());
  return run;
}

struct QemuRun {
  double seconds = 0;
  std::vector<u32> results;
};

QemuRun runUnderQemu(const std::string& qemu, const fs::path& program, u32 scale, const fs::path& scratch) {
  QemuRun run;
  const double start = platform::endedChildrenCpuSeconds();
  const std::string command =
      quote(qemu) + " -cpu 24Kf " + quote(program) + " " + std::to_string(scale) + " > " + quote(scratch);
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "error: '%s' failed\n", command.c_str());
  run.seconds = platform::endedChildrenCpuSeconds() - start;
  const std::string bytes = bench::readFile(scratch);
  run.results.resize(bytes.size() / 4);
  if (!run.results.empty()) std::memcpy(run.results.data(), bytes.data(), 4 * run.results.size());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const u64 millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  const fs::path scratch = fs::temp_directory_path() / "velmire-bench-iop-interpreter.out";
  const std::string qemu = tool("qemu-mipsel");

  std::printf("best of %d interleaved rounds, processor time\n", rounds);
  std::printf("%-16s %6s %12s %12s %12s %8s\n", "program", "scale", "steps", "IOP M/s", "qemu M/s", "ratio");
  bool failed = false;
  for (const Workload& w : kWorkloads) {
    const std::string name = std::string("differential-") + w.program;
    const FlatImage image = FlatImage::read(kFixtures, name + "-iop");
    IopMachine m;
    if (!image.ok() || !m.place(image)) {
      std::fprintf(stderr, "error: %s-iop is missing: build the fixtures first\n", name.c_str());
      return 1;
    }
    // One pass tells the scale that makes the requested step count.
    const IopRun once = runOnIop(m, image, 1);
    if (!once.ok || once.steps == 0) return 1;
    const u32 scale = static_cast<u32>(std::max<u64>(1, millions * 1'000'000 / once.steps));

    double bestIop = 0;
    double bestQemu = 0;
    IopRun run;
    bool agrees = true;
    for (int round = 0; round < rounds; ++round) {
      run = runOnIop(m, image, scale);
      if (!run.ok) return 1;
      const QemuRun reference = runUnderQemu(qemu, kFixtures / (name + "-r3000"), scale, scratch);
      agrees &= reference.results == run.results;
      bestIop = std::max(bestIop, static_cast<double>(run.steps) / run.seconds);
      if (reference.seconds > 0) bestQemu = std::max(bestQemu, static_cast<double>(run.steps) / reference.seconds);
    }
    const double ratio = bestQemu > 0 ? bestIop / bestQemu : 0;
    std::printf("%-16s %6u %12llu %12.1f %12.1f %8.3f%s%s\n", w.kind, scale,
                static_cast<unsigned long long>(run.steps), bestIop / 1e6, bestQemu / 1e6, ratio,
                ratio >= kBar ? "" : "  (below the bar of 0.15)", agrees ? "" : "  (results differ from qemu's!)");
    failed |= !agrees;
  }
  fs::remove(scratch);
  return failed ? 1 : 0;
}
