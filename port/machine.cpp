#include "port/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ee/memory.h"
#include "iop/spu2.h"
#include "port/sample_profiler.h"

Machine::Machine(Memory& mem, const RunOptions& runOptions, const ElfImage& elf, const std::string& bootPath,
                 Iso9660& disc, const std::filesystem::path& baseFolder, const std::filesystem::path& programFolder)
    : memory(mem),
      options(runOptions),
      cpu(mem),
      libraries(programFolder),
      kernel(cpu),
      sif(cpu, disc),
      graphics(mem),
      frame{runOptions.headless, mem, cpu, sif, runOptions.stopFrame, runOptions.callsFrom, samplingStartFrame()} {
  sif.memoryCardFolder = baseFolder / "memcard";
  // The emulated clock starts at the host's time.
  sif.rtcBase = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  if (!options.interpreterOnly) {
    std::vector<rc::Entry> entries;
    libraries.collectRecompiledEntries(entries);
    // While no library supplies entries there is no table at all: the run
    // loop's look-up then costs one compare. A library that appears later
    // creates it (fillLateEntries).
    if (!entries.empty()) {
      fillRecompiledEntries(cpu, elf.segments, entries);
      std::printf("recompiled code: %zu entry points\n", entries.size());
    }
    frame.libraries = &libraries;
    frame.segments = elf.segments;
  }
  if (options.profile) cpu.profile = &profile;
  cpu.kernel = &kernel;
  kernel.sif = &sif;
  memory.graphics = &graphics;
  frame.graphics = &graphics;
  kernel.boot(elf.entry, bootPath);
  // In window mode the mix keeps each frame's sound for the speakers; a run
  // without a sound device goes on silent. Headless runs mix but keep nothing.
  frame.samples = &samples;
  frame.audio = &audio;
  if (!options.headless) {
    sif.spu2->output = &samples;
    audio.open();
  }
  memory.timers.onFrame = [this] { frameCallback(frame); };
}

Machine::~Machine() {
  // The Memory outlives the machine: nothing may reach the objects going now.
  memory.timers.onFrame = nullptr;
  memory.graphics = nullptr;
  sif.spu2->output = nullptr;  // the samples go before the Sif
  audio.close();
}

void Machine::run() {
  const auto t0 = std::chrono::steady_clock::now();
  cpu.run(options.maxInstructions);
  const auto t1 = std::chrono::steady_clock::now();
  runSeconds = std::chrono::duration<double>(t1 - t0).count();
}
