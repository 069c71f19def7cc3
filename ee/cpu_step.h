#pragma once
// The interpreted step, inline: the run loop and the tests that step EE code
// one instruction at a time share this one body. Each handler has its own
// instance (stepThrough<handler>, made with the decode tables), so the jump
// to the next instruction's step is taken from as many places as there are
// handlers, and the host predicts it from the instruction before.
#include <atomic>
#include <bit>
#include <cstring>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "ee/r5900_decode.h"

inline void Cpu::interpret(u32 word, r5900::Handler handler) {
  const u32 at = s.pc;
  currentPc = at;
  const u32 next = s.npc;
  s.pc = next;
  // Kept two plain stores: merged into one vector store (as the compiler
  // would) they hold the next step's fetch back by the merge's latency.
  std::atomic_signal_fence(std::memory_order_relaxed);
  s.npc = next + 4;
  handler(*this, r5900::Instruction{word}, at);
  s.gpr[0] = u128{};  // handlers write r0 freely
}

inline void Cpu::interpret(u32 word) { interpret(word, &r5900::dispatch<r5900::kMainGroup>); }

inline void Cpu::countInterpreted() {
  ++executed;
  ++interpreted;
  ++mem.timers.cycles;
}

inline bool Cpu::fetchFromRam(u32 pc, u32& word) const {
  // Addresses with none of these bits set are word-aligned and lie in the
  // first 32 MiB, the plain view of RAM where programs run.
  constexpr u32 kOutsidePlainRam = ~(Memory::kRamSize - 1) | 3;
  if ((pc & kOutsidePlainRam) != 0) return false;
  std::memcpy(&word, mem.ram.data() + pc, sizeof word);
  return true;
}

inline rc::Function Cpu::entryAt(u32 pc) const {
  // Rotating the offset moves a misaligned address's low bits to the top,
  // so the bounds test also turns it away.
  const u32 slot = std::rotr(pc - kRecompBase, 2);
  if (s.npc != pc + 4) return nullptr;
  return slot < entries.size() ? entries[slot] : stubAt(pc);
}

inline rc::Function Cpu::stubAt(u32 pc) const {
  const u32 slot = std::rotr(pc - kStubEntryBase, 2);
  return slot < kStubEntrySlots ? stubEntries[slot] : nullptr;
}

inline bool Cpu::step() {
  const u32 at = s.pc;
  u32 word;
  if (!fetchFromRam(at, word) && !fetchSlow(at, word)) return false;
  decoded.step(at, word)(*this, word, 1);
  return true;
}

// The run loop's checks between two instructions stay in order: whatever it
// must look at (Memory::attention: a stop, a memory error, a busy wait, a
// tick made due at once), the tick due (the run loop gives the steps left
// until it as `chain`), a recompiled entry and code outside plain RAM all end
// the chain and return to it.
template <r5900::Handler kHandler>
void r5900::stepThrough(Cpu& cpu, u32 word, u32 chain) {
  cpu.interpret(word, kHandler);
  cpu.countInterpreted();
  if (chain <= 1 || cpu.mem.attention) return;
  const u32 pc = cpu.s.pc;
  u32 next;
  if ((!cpu.entries.empty() && cpu.entryAt(pc) != nullptr) || !cpu.fetchFromRam(pc, next)) return;
  return cpu.decoded.step(pc, next)(cpu, next, chain - 1);
}
