// Speed of recompiled code: one program (CRC-32 over 64 KiB, a quicksort of
// generated words) run as the host's build of its C, as its recompiled
// library (built at -O2, as tools/build-recompiled.sh builds the player's) on the
// run loop, and on the interpreter, all in this run. Each is timed as the
// best of several rounds; the three must leave the same result words.
// Recompiled code should reach at least 0.3 of the host's speed and four
// times the interpreter's.
// Run a release build: build/release/bench/bench_recompiled [scale] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "port/entry_table.h"
#include "port/recompiled_libraries.h"

extern "C" {
#include "fixtures/differential/differential.h"
}

namespace {

namespace fs = std::filesystem;

constexpr u32 kDefaultScale = 4;       // passes of the program's work per run
constexpr int kDefaultRounds = 5;      // runs of each form; the best counts
constexpr double kNativeSeconds = 0.1;  // the host build repeats its run about this long
constexpr double kWantedOfNative = 0.3;
constexpr double kWantedOverInterpreter = 4.0;

const fs::path kFixtures = VELMIRE_FIXTURE_DIR;
const fs::path kLibraryFolder = VELMIRE_RECOMPILED_LIBRARY_DIR;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Run {
  bool ok = false;
  double seconds = 0;
  u64 instructions = 0;
  u64 interpreted = 0;
  std::vector<u32> results;
};

std::vector<u32> resultWords(const Results& results) {
  return {results.words, results.words + std::min<u32>(results.count, RESULT_CAPACITY)};
}

// One run of the R5900 build on the run loop, with the entries (none: the
// interpreter alone).
Run runOnTheRunLoop(const std::vector<u8>& elf, const std::vector<rc::Entry>& entries, u32 scale) {
  Run run;
  auto memory = std::make_unique<Memory>();
  auto cpu = std::make_unique<Cpu>(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(elf, *memory, image, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return run;
  }
  if (!entries.empty()) fillRecompiledEntries(*cpu, image.segments, entries);
  cpu->s.reset(image.entry);
  cpu->s.gpr[r5900::kA0].ud[0] = scale;  // the result buffer's address comes back here
  const auto start = std::chrono::steady_clock::now();
  cpu->run(~u64{0});
  run.seconds = secondsSince(start);
  if (cpu->stopReason != StopReason::kBreak) {
    std::fprintf(stderr, "error: the run stopped with %s\n", cpu->stopDetail.c_str());
    return run;
  }
  const u32 buffer = cpu->s.gpr[r5900::kA0].uw[0];
  const u8* bytes = memory->hostPtr(buffer, sizeof(Results));
  if (bytes == nullptr) {
    std::fprintf(stderr, "error: the result buffer is not memory\n");
    return run;
  }
  Results results;
  std::memcpy(&results, bytes, sizeof results);
  run.results = resultWords(results);
  run.instructions = cpu->executed;
  run.interpreted = cpu->interpreted;
  run.ok = true;
  return run;
}

// The host build: repeated for about kNativeSeconds; the time of one run.
Run runNative(u32 scale) {
  Run run;
  const auto once = std::chrono::steady_clock::now();
  run.results = resultWords(*differential_run(scale));
  const long repeats = std::max(1L, static_cast<long>(kNativeSeconds / std::max(secondsSince(once), 1e-6)));
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < repeats; ++k) differential_run(scale);
  run.seconds = secondsSince(start) / static_cast<double>(repeats);
  run.ok = true;
  return run;
}

void keepBest(Run& best, const Run& run) {
  if (best.seconds == 0 || run.seconds < best.seconds) best = run;
}

}  // namespace

int main(int argc, char** argv) {
  const u32 scale = argc > 1 ? static_cast<u32>(std::max(1L, std::strtol(argv[1], nullptr, 10))) : kDefaultScale;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;

  std::ifstream in(kFixtures / "bench-recompiled.elf", std::ios::binary);
  const std::vector<u8> elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (elf.empty()) {
    std::fprintf(stderr, "error: bench-recompiled.elf is missing: build the fixtures first\n");
    return 1;
  }
  RecompiledLibraries libraries(kLibraryFolder);
  std::vector<rc::Entry> entries;
  libraries.collectRecompiledEntries(entries);
  if (entries.empty()) {
    std::fprintf(stderr, "error: no recompiled entries in %s\n", kLibraryFolder.string().c_str());
    return 1;
  }

  Run native, recompiled, interpreted;
  for (int round = 0; round < rounds; ++round) {
    const Run n = runNative(scale);
    const Run r = runOnTheRunLoop(elf, entries, scale);
    const Run i = runOnTheRunLoop(elf, {}, scale);
    if (!r.ok || !i.ok) return 1;
    keepBest(native, n);
    keepBest(recompiled, r);
    keepBest(interpreted, i);
  }
  const bool agree = recompiled.results == native.results && interpreted.results == native.results &&
                     recompiled.instructions == interpreted.instructions;

  std::printf("scale %u, %llu instructions, best of %d rounds (%zu recompiled entry points, %.2f%% interpreted)\n",
              scale, static_cast<unsigned long long>(interpreted.instructions), rounds, entries.size(),
              100.0 * static_cast<double>(recompiled.interpreted) / static_cast<double>(recompiled.instructions));
  std::printf("%-12s %10s %12s\n", "form", "seconds", "M instr/s");
  std::printf("%-12s %10.5f %12s\n", "native", native.seconds, "-");
  std::printf("%-12s %10.5f %12.1f\n", "recompiled", recompiled.seconds, recompiled.instructions / recompiled.seconds / 1e6);
  std::printf("%-12s %10.5f %12.1f\n", "interpreted", interpreted.seconds,
              interpreted.instructions / interpreted.seconds / 1e6);
  const double ofNative = native.seconds / recompiled.seconds;
  const double overInterpreter = interpreted.seconds / recompiled.seconds;
  std::printf("recompiled: %.2fx the native speed (wanted at least %.1fx), %.1fx the interpreter's (wanted at least %.0fx)\n",
              ofNative, kWantedOfNative, overInterpreter, kWantedOverInterpreter);
  if (!agree) std::printf("the three forms left different results!\n");
  return agree ? 0 : 1;
}
