// Speed of recompiled code: one program (CRC-32 over 64 KiB, a quicksort of
// generated words) run as the host's build of its C, as its recompiled
// library (built at -O2, as tools/build-recompiled.sh builds the player's) on the
// run loop, and on the interpreter, all in this run. Each is timed as the
// best of several rounds; all must leave the same result words.
// Recompiled code should reach at least 0.3 of the host's speed and four
// times the interpreter's. Its call notes are timed three ways: compiled
// out (a second build of the library), compiled in with the run keeping no
// call statistics (their flag test alone: within the noise of the first),
// and keeping them, as a run with --calls does (at least 0.8 of the speed
// without them).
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
constexpr double kWantedWithCallNotes = 0.8;

const fs::path kFixtures = VELMIRE_FIXTURE_DIR;
const fs::path kLibraryFolder = VELMIRE_RECOMPILED_LIBRARY_DIR;
const fs::path kWithoutNotesFolder = VELMIRE_RECOMPILED_WITHOUT_NOTES_DIR;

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
// interpreter alone), keeping call statistics or not.
Run runOnTheRunLoop(const std::vector<u8>& elf, const std::vector<rc::Entry>& entries, u32 scale,
                    bool callStatistics = true) {
  Run run;
  auto memory = std::make_unique<Memory>();
  auto cpu = std::make_unique<Cpu>(*memory);
  cpu->callStatistics = callStatistics;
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
  RecompiledLibraries libraries(kLibraryFolder), withoutNotesLibraries(kWithoutNotesFolder);
  std::vector<rc::Entry> entries, withoutNotesEntries;
  libraries.collectRecompiledEntries(entries);
  withoutNotesLibraries.collectRecompiledEntries(withoutNotesEntries);
  if (entries.empty() || withoutNotesEntries.size() != entries.size()) {
    std::fprintf(stderr, "error: no recompiled entries in %s or %s\n", kLibraryFolder.string().c_str(),
                 kWithoutNotesFolder.string().c_str());
    return 1;
  }

  // recompiled: call notes compiled in, no call statistics kept.
  Run native, recompiled, withoutNotes, withNotes, interpreted;
  for (int round = 0; round < rounds; ++round) {
    const Run n = runNative(scale);
    const Run r = runOnTheRunLoop(elf, entries, scale, false);
    const Run p = runOnTheRunLoop(elf, withoutNotesEntries, scale, false);
    const Run c = runOnTheRunLoop(elf, entries, scale, true);
    const Run i = runOnTheRunLoop(elf, {}, scale);
    if (!r.ok || !p.ok || !c.ok || !i.ok) return 1;
    keepBest(native, n);
    keepBest(recompiled, r);
    keepBest(withoutNotes, p);
    keepBest(withNotes, c);
    keepBest(interpreted, i);
  }
  bool agree = interpreted.results == native.results;
  for (const Run* run : {&recompiled, &withoutNotes, &withNotes}) {
    agree = agree && run->results == native.results && run->instructions == interpreted.instructions;
  }

  std::printf("scale %u, %llu instructions, best of %d rounds (%zu recompiled entry points, %.2f%% interpreted)\n",
              scale, static_cast<unsigned long long>(interpreted.instructions), rounds, entries.size(),
              100.0 * static_cast<double>(recompiled.interpreted) / static_cast<double>(recompiled.instructions));
  const auto row = [](const char* form, const Run& run) {
    std::printf("%-26s %10.5f %12.1f\n", form, run.seconds, run.instructions / run.seconds / 1e6);
  };
  std::printf("%-26s %10s %12s\n", "form", "seconds", "M instr/s");
  std::printf("%-26s %10.5f %12s\n", "native", native.seconds, "-");
  row("recompiled", recompiled);
  row("  call notes compiled out", withoutNotes);
  row("  call statistics kept", withNotes);
  row("interpreted", interpreted);
  const double ofNative = native.seconds / recompiled.seconds;
  const double overInterpreter = interpreted.seconds / recompiled.seconds;
  std::printf("recompiled: %.2fx the native speed (wanted at least %.1fx), %.1fx the interpreter's (wanted at least %.0fx)\n",
              ofNative, kWantedOfNative, overInterpreter, kWantedOverInterpreter);
  std::printf("call notes: the build with them %.3fx the speed of the build without (wanted: about 1); "
              "keeping call statistics %.2fx the speed without (wanted at least %.1fx)\n",
              withoutNotes.seconds / recompiled.seconds, recompiled.seconds / withNotes.seconds, kWantedWithCallNotes);
  if (!agree) std::printf("the forms left different results!\n");
  return agree ? 0 : 1;
}
