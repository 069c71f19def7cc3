#include "port/machine.h"

#include <chrono>
#include <cstdio>

#include "ee/memory.h"
#include "port/sample_profiler.h"

void fillRecompiledEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries) {
  std::vector<rc::Function>& table = cpu.entries;
  // Slots are counted in 32-bit arithmetic, as EE addresses wrap.
  for (const ElfSegment& segment : segments) {
    if (segment.vaddr < Cpu::kRecompBase) continue;
    const u32 slots = (segment.vaddr - Cpu::kRecompBase + segment.memSize) / 4;
    if (table.size() < slots) table.resize(slots);
  }
  for (const rc::Entry& entry : entries) {
    if (entry.address < Cpu::kRecompBase) continue;  // no slot: the recompilers never make one
    const u32 slot = (entry.address - Cpu::kRecompBase) / 4;
    if (slot >= table.size()) table.resize(size_t{slot} + 1);
    table[slot] = entry.function;
  }
}

Machine::Machine(Memory& mem, const RunOptions& runOptions, const ElfImage& elf, const std::string& bootPath,
                 Iso9660& disc, const std::filesystem::path& baseFolder)
    : memory(mem),
      options(runOptions),
      cpu(mem),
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
    // No recompiled-code library is loaded yet: the table only covers the
    // program, and every slot stays with the interpreter.
    const std::vector<rc::Entry> entries;
    fillRecompiledEntries(cpu, elf.segments, entries);
    if (!entries.empty()) std::printf("recompiled code: %zu entry points\n", entries.size());
  }
  if (options.profile) cpu.profile = &profile;
  cpu.kernel = &kernel;
  kernel.sif = &sif;
  memory.graphics = &graphics;
  kernel.boot(elf.entry, bootPath);
  memory.timers.onFrame = [this] { frameCallback(frame); };
}

Machine::~Machine() {
  // The Memory outlives the machine: nothing may reach the objects going now.
  memory.timers.onFrame = nullptr;
  memory.graphics = nullptr;
}

void Machine::run() {
  const auto t0 = std::chrono::steady_clock::now();
  cpu.run(options.maxInstructions);
  const auto t1 = std::chrono::steady_clock::now();
  runSeconds = std::chrono::duration<double>(t1 - t0).count();
}
