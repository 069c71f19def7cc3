// Speed of the R5900 interpreter on the run loop: interpreted instructions
// per second on three of the differential fixture programs (branchy
// integer, load/store heavy, floating point), for this build and for the
// build before the interpreter's speed-up (the same run driver built from
// that commit's sources), their runs interleaved and the best run of each
// counted (the others met more of the machine's other load); then the same C
// compiled for this machine and qemu-mipsel running the program's MIPS II
// build, all timed in this run.
// Run a release build: build/release/bench/bench_interpreter [millions of instructions per program] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "ee/r5900_types.h"
#include "differential_tools.h"

namespace {

namespace fs = std::filesystem;
using bench::kFixtures;
using bench::quote;
using bench::readFile;
using bench::tool;

struct Workload {
  const char* program;
  const char* kind;
};
constexpr Workload kWorkloads[] = {
    {"switch", "branchy integer"},
    {"sort", "load/store"},
    {"float", "floating point"},
};

constexpr u64 kDefaultMillions = 200;  // instructions per program, about a second each
constexpr int kDefaultRounds = 5;      // runs of each build, interleaved; the best counts
constexpr double kNativeSeconds = 0.25;  // the host build repeats its run about this long

#ifdef VELMIRE_RUN_BEFORE
const fs::path kRunBefore = VELMIRE_RUN_BEFORE;
#else
const fs::path kRunBefore;  // not built: a release build makes it
#endif

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Instructions one pass of the program runs at scale 1, on this build.
u64 instructionsPerPass(const std::vector<u8>& elf) {
  auto memory = std::make_unique<Memory>();
  auto cpu = std::make_unique<Cpu>(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 0;
  }
  cpu->s.reset(image.entry);
  cpu->s.gpr[r5900::kA0].ud[0] = 1;  // the scale
  cpu->run(~u64{0});
  return cpu->stopReason == StopReason::kBreak ? cpu->executed : 0;
}

// Runs a shell command with its standard output in `output`; the seconds it took.
double timedCommand(const std::string& command, const fs::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " > " + quote(output) + " 2>&1").c_str());
  const double seconds = secondsSince(start);
  if (status != 0) std::fprintf(stderr, "error: '%s' failed\n", command.c_str());
  return seconds;
}

struct DriverRun {
  bool ok = false;
  u64 instructions = 0;
  double seconds = 0;
  std::string results;
};

// One run of a build's driver (bench/interpreter_run.cpp).
DriverRun runDriver(const fs::path& driver, const fs::path& elf, u32 scale, const fs::path& scratch) {
  DriverRun run;
  const fs::path results = scratch.string() + ".results";
  timedCommand(quote(driver) + " " + quote(elf) + " " + std::to_string(scale) + " " + quote(results), scratch);
  unsigned long long instructions = 0;
  double seconds = 0;
  if (std::sscanf(readFile(scratch).c_str(), "%llu %lf", &instructions, &seconds) == 2 && seconds > 0) {
    run = {true, instructions, seconds, readFile(results)};
  }
  fs::remove(results);
  return run;
}

double best(const std::vector<double>& rates) { return *std::max_element(rates.begin(), rates.end()); }

}  // namespace

int main(int argc, char** argv) {
  const u64 millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  const fs::path scratch = fs::temp_directory_path() / "velmire-bench-interpreter.out";
  const std::string qemu = tool("qemu-mipsel");
  const bool compare = !kRunBefore.empty() && fs::exists(kRunBefore);
#ifdef VELMIRE_BASELINE_COMMIT
  if (compare) std::printf("before: the build of commit %s; best of %d interleaved runs each\n", VELMIRE_BASELINE_COMMIT, rounds);
#endif
  if (!compare) std::printf("no build before the speed-up to compare with: build the release preset\n");

  std::printf("%-16s %8s %13s %10s %10s %7s %10s %13s %10s %11s\n", "program", "scale", "instructions", "M instr/s",
              "before", "ratio", "native s", "interp/native", "qemu s", "interp/qemu");
  bool failed = false;
  for (const Workload& w : kWorkloads) {
    const std::string name = std::string("differential-") + w.program;
    const fs::path elfPath = kFixtures / (name + ".elf");
    const std::string elfBytes = readFile(elfPath);
    const std::vector<u8> elf(elfBytes.begin(), elfBytes.end());
    if (elf.empty()) {
      std::fprintf(stderr, "error: %s.elf is missing: build the fixtures first\n", name.c_str());
      return 1;
    }

    // One pass tells the scale that makes the requested instruction count.
    const u64 perPass = instructionsPerPass(elf);
    if (perPass == 0) return 1;
    const u32 scale = static_cast<u32>(std::max<u64>(1, millions * 1'000'000 / perPass));

    // The two builds in turn, so that both meet the same machine load.
    std::vector<double> now;
    std::vector<double> before;
    DriverRun run;
    for (int round = 0; round < rounds; ++round) {
      run = runDriver(VELMIRE_RUN_NOW, elfPath, scale, scratch);
      if (!run.ok) return 1;
      now.push_back(run.instructions / run.seconds);
      if (!compare) continue;
      const DriverRun old = runDriver(kRunBefore, elfPath, scale, scratch);
      if (!old.ok || old.instructions != run.instructions || old.results != run.results) {
        std::fprintf(stderr, "error: the build before ran %s differently\n", w.program);
        return 1;
      }
      before.push_back(old.instructions / old.seconds);
    }
    const double rate = best(now);
    const double rateBefore = compare ? best(before) : 0;
    const double seconds = run.instructions / rate;

    // The host build: its results must agree; then it times itself.
    const fs::path native = kFixtures / (name + "-native");
    const std::string scaleText = std::to_string(scale);
    timedCommand(quote(native) + " " + scaleText, scratch);
    const bool agrees = readFile(scratch) == run.results;
    const double nativeOnce = timedCommand(quote(native) + " " + scaleText + " 1", scratch);
    const long repeats = std::max(1L, static_cast<long>(kNativeSeconds / std::max(nativeOnce, 1e-6)));
    timedCommand(quote(native) + " " + scaleText + " " + std::to_string(repeats), scratch);
    const double nativeSeconds = std::strtod(readFile(scratch).c_str(), nullptr);

    const double qemuSeconds =
        timedCommand(quote(qemu) + " -cpu 24Kf " + quote(kFixtures / (name + "-mips2")) + " " + scaleText, scratch);

    std::printf("%-16s %8u %13llu %10.1f %10.1f %7.2f %10.5f %13.1f %10.3f %11.2f%s\n", w.kind, scale,
                static_cast<unsigned long long>(run.instructions), rate / 1e6, rateBefore / 1e6,
                compare ? rate / rateBefore : 0.0, nativeSeconds, seconds / nativeSeconds, qemuSeconds,
                seconds / qemuSeconds, agrees ? "" : "  (results differ from the host's!)");
    failed |= !agrees;
  }
  fs::remove(scratch);
  return failed ? 1 : 0;
}
