#pragma once
// Filling the Cpu's table of recompiled entries (Cpu::entries, one slot per
// EE word from Cpu::kRecompBase) from the entries the libraries supply: at
// start, and later when a library appears while the game runs. Only main
// memory from kRecompBase has slots: segments and entries elsewhere are
// ignored. The table never shrinks.
#include <span>

#include "common/types.h"
#include "ee/cpu.h"
#include "ee/elf_loader.h"

inline constexpr u32 kRecompEnd = 0x2000000;  // end of main memory: no slot at or above it

// At start: the table first grows to cover every loaded segment at
// kRecompBase or above, then each entry takes its slot (growing the table
// when it lies beyond; a later entry for the same address replaces an
// earlier one).
void fillRecompiledEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries);

// While the game runs: each entry takes its slot only when the slot exists
// and is empty, so a late library never grows the table nor replaces a
// hook or an earlier entry. When no library supplied entries at start the
// table does not exist yet (the interpreter's step is cheapest without
// one): it is created then over the segments, as at start, with the
// kernel's stubs in recompiled form, and the run loop told. Returns how
// many entries were stored.
size_t fillLateEntries(Cpu& cpu, std::span<const ElfSegment> segments, std::span<const rc::Entry> entries);
