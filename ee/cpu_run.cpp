// The run loop: each step calls the recompiled function registered for the
// current address or interprets one instruction, and every kTickInterval
// instructions it ticks the kernel. The run ends only through a stop reason.
#include <algorithm>
#include <bit>
#include <cstring>

#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "common/format.h"
#include "ee/memory.h"
#include "ee/r5900_decode.h"

namespace {

// A game that reads one register nobody answers this many times in a row
// (and once more) is spinning on hardware the machine does not have.
constexpr u64 kBusyWaitReads = 2'000'000;
// Block size of the --profile samples: the sampled pc's low bits are dropped.
constexpr u32 kProfileBlockMask = ~u32{0x3F};
// Addresses with none of these bits set are word-aligned and lie in the
// first 32 MiB, the plain view of RAM where programs run.
constexpr u32 kOutsidePlainRam = ~(Memory::kRamSize - 1) | 3;

// The instruction word at `pc`, from any view of RAM, the scratchpad or VU
// memory; false when pc is misaligned or no memory is there.
bool fetchSlow(Memory& m, u32 pc, u32& word) {
  const u8* code = m.hostPtr(pc, sizeof word);
  if ((pc & 3) != 0 || code == nullptr) return false;
  std::memcpy(&word, code, sizeof word);
  return true;
}

// Every kTickInterval instructions: a --profile sample of where the EE is,
// then the EE kernel's tick (IOP, timers, vblank, interrupt delivery). A
// processor without a kernel runs alone and only keeps the rhythm.
void tick(Cpu& cpu) {
  if (cpu.profile != nullptr) ++(*cpu.profile)[cpu.s.pc & kProfileBlockMask];
  if (cpu.kernel != nullptr) cpu.kernel->tick();
}

}  // namespace

void Cpu::run(u64 limit) {
  if (stopReason != StopReason::kRunning) return;
  Memory& m = mem;
  const u8* const ram = m.ram.data();
  // The entry table never moves while the machine runs (late libraries only
  // fill empty slots), so its place and length are read once.
  const rc::Function* const table = entries.data();
  const size_t slots = entries.size();
  // The limit shares the tick's compare: the tick deadline never lies past
  // it, so one test per step covers both (recompiled code, which leaves
  // when the deadline is reached, stops at the limit too).
  nextTick = std::min(nextTick, limit);
  for (;;) {
    if (executed >= nextTick) [[unlikely]] {
      if (executed >= limit) {
        halt(StopReason::kLimit, text::format("{} instructions", executed));
        return;
      }
      tick(*this);
      nextTick = std::min(executed + kTickInterval, limit);
      if (stopReason != StopReason::kRunning) return;
    }

    const u32 e = s.pc;
    currentPc = e;
    if (s.npc == e + 4) {
      // Rotating the offset moves a misaligned address's low bits to the
      // top, so the bounds test also turns it away (to the fetch, which
      // refuses it).
      const u32 slot = std::rotr(e - kRecompBase, 2);
      if (slot < slots) {
        if (const rc::Function function = table[slot]) {
          ++recompiledCalls;
          const u64 before = executed;
          function(*this, e);
          if (!m.error.empty()) [[unlikely]] {
            halt(StopReason::kMemoryFault, text::format("{} in recompiled code entered at 0x{:08X}", m.error, e));
          }
          if (stopReason != StopReason::kRunning) return;
          if (executed != before || s.pc != e) continue;
          // No progress: the instruction at e is interpreted.
        }
      }
    }

    u32 word;
    if ((e & kOutsidePlainRam) == 0) [[likely]] {
      std::memcpy(&word, ram + e, sizeof word);
    } else if (!fetchSlow(m, e, word)) {
      halt(StopReason::kMemoryFault, text::format("cannot execute at 0x{:08X}", e));
      return;
    }
    s.pc = s.npc;
    s.npc += 4;
    // Cpu::execute's dispatch, inline: one call per instruction.
    r5900::kMainGroup.slots[word >> 26].handler(*this, r5900::Instruction{word}, e);
    s.gpr[0] = u128{};
    ++executed;
    ++interpreted;
    ++m.timers.cycles;
    if (!m.error.empty()) [[unlikely]] {
      halt(StopReason::kMemoryFault, text::format("{} at pc=0x{:08X}", m.error, e));
    }
    if (m.unhandledReadStreak > kBusyWaitReads) [[unlikely]] {
      halt(StopReason::kBusyWait, text::format("register 0x{:08X} read {} times in a row (pc=0x{:08X})",
                                               m.lastUnhandledRead, m.unhandledReadStreak, e));
    }
    if (stopReason != StopReason::kRunning) [[unlikely]] return;
  }
}
