/*
 * Fills cpu.entries, which maps each EE word address to its recompiled function at slot (address -
 * kRecompBase) / 4. For example, an entry 0x40 bytes above kRecompBase lands in slot 16. Slots
 * that hold no function stay empty.
 */
#include "port/entry_table.h"

#include <algorithm>

#include "recomp/runtime_kernel_stubs.h"

void fillRecompiledEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries) {
  std::vector<rc::Function>& table = cpu.entries;
  // The table covers at most main memory above kRecompBase: a segment or an
  // entry elsewhere (a KSEG0 alias, a damaged library) must not size it.
  for (const ElfSegment& segment : segments) {
    if (segment.vaddr < Cpu::kRecompBase || segment.vaddr >= kRecompEnd) continue;
    // The sum is taken in u64 so that vaddr + memSize cannot wrap, and it is capped at kRecompEnd.
    const u64 end = std::min<u64>(u64{segment.vaddr} + segment.memSize, kRecompEnd);
    const size_t slots = static_cast<size_t>((end - Cpu::kRecompBase) / 4);
    if (table.size() < slots) table.resize(slots);
  }
  for (const rc::Entry& entry : entries) {
    if (entry.address < Cpu::kRecompBase || entry.address >= kRecompEnd) continue;  // no slot
    const u32 slot = (entry.address - Cpu::kRecompBase) / 4;
    // slot + 1 is computed in size_t, and the size stays below the slot count of kRecompEnd
    // because of the range test above.
    if (slot >= table.size()) table.resize(size_t{slot} + 1);
    table[slot] = entry.function;
  }
}

size_t fillLateEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries) {
  // The table is built only when something would be stored. Segments alone size it, then the
  // kernel stubs are installed, then cpu.entriesMoved() is called once the table has changed.
  if (cpu.entries.empty() && !entries.empty()) {
    fillRecompiledEntries(cpu, segments, {});
    installKernelStubs(cpu);
    cpu.entriesMoved();
  }
  size_t stored = 0;
  for (const rc::Entry& entry : entries) {
    // No upper-bound test is needed: the slot test below limits the write to the existing table.
    if (entry.address < Cpu::kRecompBase) continue;
    const u32 slot = (entry.address - Cpu::kRecompBase) / 4;
    // The slot must be empty, so hooks and earlier entries are kept.
    if (slot < cpu.entries.size() && !cpu.entries[slot]) {
      cpu.entries[slot] = entry.function;
      ++stored;
    }
  }
  return stored;
}
