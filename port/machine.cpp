#include "port/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ee/memory.h"
#include "iop/spu2.h"
#include "port/sample_profiler.h"

void fillRecompiledEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries) {
  std::vector<rc::Function>& table = cpu.entries;
  // The table covers at most main memory above kRecompBase: a segment or an
  // entry elsewhere (a KSEG0 alias, a damaged library) must not size it.
  for (const ElfSegment& segment : segments) {
    if (segment.vaddr < Cpu::kRecompBase || segment.vaddr >= kRecompEnd) continue;
    const u64 end = std::min<u64>(u64{segment.vaddr} + segment.memSize, kRecompEnd);
    const size_t slots = static_cast<size_t>((end - Cpu::kRecompBase) / 4);
    if (table.size() < slots) table.resize(slots);
  }
  for (const rc::Entry& entry : entries) {
    if (entry.address < Cpu::kRecompBase || entry.address >= kRecompEnd) continue;  // no slot
    const u32 slot = (entry.address - Cpu::kRecompBase) / 4;
    if (slot >= table.size()) table.resize(size_t{slot} + 1);
    table[slot] = entry.function;
  }
}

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
    // loop's look-up then costs one compare.
    if (!entries.empty()) {
      fillRecompiledEntries(cpu, elf.segments, entries);
      std::printf("recompiled code: %zu entry points\n", entries.size());
    }
    frame.libraries = &libraries;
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
