// The run loop: each step calls the recompiled function registered for the
// current address or interprets one instruction, and every kTickInterval
// instructions it ticks the kernel. The run ends only through a stop reason.
#include <algorithm>
#include <bit>
#include <cstring>

#include "common/format.h"
#include "ee/cpu.h"
#include "ee/cpu_step.h"
#include "ee/ee_kernel.h"
#include "ee/memory.h"

namespace {

// Block size of the --profile samples: the sampled pc's low bits are dropped.
constexpr u32 kProfileBlockMask = ~u32{0x3F};

// Every kTickInterval instructions: a --profile sample of where the EE is,
// then the EE kernel's tick (IOP, timers, vblank, interrupt delivery). A
// processor without a kernel runs alone and only keeps the rhythm.
void tick(Cpu& cpu) {
  if (cpu.profile != nullptr) ++(*cpu.profile)[cpu.s.pc & kProfileBlockMask];
  if (cpu.kernel != nullptr) cpu.kernel->tick();
}

// The tick that follows one due at `due` and run at `now`. Recompiled code
// looks at the deadline only on its loops' back edges and may run a few
// instructions past it; the ticks stay on their 64-instruction rhythm all
// the same, so that a program runs the same instructions between ticks on
// either side (the kernel's idle loop, which waits for a tick, above all).
// A tick run late is not repeated for the points it passed.
u64 tickAfter(u64 due, u64 now) { return due + Cpu::kTickInterval * ((now - due) / Cpu::kTickInterval + 1); }

}  // namespace

bool Cpu::fetchSlow(u32 pc, u32& word) {
  const u8* code = mem.hostPtr(pc, sizeof word);
  if ((pc & 3) != 0 || code == nullptr) {
    currentPc = pc;
    halt(StopReason::kMemoryFault, text::format("cannot execute at 0x{:08X}", pc));
    return false;
  }
  std::memcpy(&word, code, sizeof word);
  return true;
}

void Cpu::run(u64 limit) {
  if (stopReason != StopReason::kRunning) return;
  Memory& m = mem;
  // The entry table's place and length are read here and again only where
  // it may have moved: after a tick and after an instruction that raised
  // Memory::attention (a late library creating the table, Cpu::entriesMoved).
  const rc::Function* table = entries.data();
  size_t slots = entries.size();
  const auto lookAtTheTable = [&] {
    table = entries.data();
    slots = entries.size();
  };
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
      lookAtTheTable();
      nextTick = std::min(tickAfter(nextTick, executed), limit);
      if (stopReason != StopReason::kRunning) return;
    }

    const u32 e = s.pc;
    currentPc = e;
    // Rotating the offset moves a misaligned address's low bits to the top,
    // so the bounds test also turns it away (to the fetch, which refuses it).
    const u32 slot = std::rotr(e - kRecompBase, 2);
    // The kernel's stubs have recompiled forms only beside the game's table.
    if (slots != 0 && s.npc == e + 4) {
      if (const rc::Function function = slot < slots ? table[slot] : stubAt(e)) {
        ++recompiledCalls;
        const u64 before = executed;
        function(*this, e);
        if (m.attention) [[unlikely]] {
          lookAtTheTable();
          // After recompiled code only a memory error stops the run here; a
          // busy-wait streak is judged after the next interpreted instruction.
          if (!m.error.empty()) {
            halt(StopReason::kMemoryFault, text::format("{} in recompiled code entered at 0x{:08X}", m.error, e));
          }
          if (stopReason != StopReason::kRunning) return;
        }
        if (executed != before || s.pc != e) continue;
        // No progress: the instruction at e is interpreted.
      }
    }

    // Interpreted steps from e on, up to the tick (each step makes the
    // checks between two instructions itself); nextTick - executed is at
    // most kTickInterval.
    u32 word;
    if (!fetchFromRam(e, word) && !fetchSlow(e, word)) return;
    decoded.step(e, word)(*this, word, static_cast<u32>(std::min<u64>(nextTick - executed, kTickInterval)));
    if (m.attention) [[unlikely]] {
      lookAtTheTable();
      // currentPc: the instruction that raised it.
      if (!m.error.empty()) {
        halt(StopReason::kMemoryFault, text::format("{} at pc=0x{:08X}", m.error, currentPc));
      } else if (m.unhandledReadStreak > Memory::kBusyWaitReads) {
        halt(StopReason::kBusyWait, text::format("register 0x{:08X} read {} times in a row (pc=0x{:08X})",
                                                 m.lastUnhandledRead, m.unhandledReadStreak, currentPc));
      }
      if (stopReason != StopReason::kRunning) return;
      m.attention = false;  // nothing left to look at
    }
  }
}
