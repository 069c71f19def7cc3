#pragma once
// The interpreted step, inline: the run loop and the tests that step EE code
// one instruction at a time share this one body.
#include <cstring>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "ee/r5900_decode.h"

inline void Cpu::interpret(u32 word) {
  const u32 at = s.pc;
  currentPc = at;
  s.pc = s.npc;
  s.npc += 4;
  r5900::dispatch<r5900::kMainGroup>(*this, r5900::Instruction{word}, at);
  s.gpr[0] = u128{};  // handlers write r0 freely
}

inline bool Cpu::step() {
  // Addresses with none of these bits set are word-aligned and lie in the
  // first 32 MiB, the plain view of RAM where programs run.
  constexpr u32 kOutsidePlainRam = ~(Memory::kRamSize - 1) | 3;
  const u32 at = s.pc;
  u32 word;
  if ((at & kOutsidePlainRam) == 0) [[likely]] {
    std::memcpy(&word, mem.ram.data() + at, sizeof word);
  } else if (!fetchSlow(at, word)) {
    return false;
  }
  interpret(word);
  ++executed;
  ++interpreted;
  ++mem.timers.cycles;
  return true;
}
