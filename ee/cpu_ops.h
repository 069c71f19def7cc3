#pragma once
// What the interpreter's handler files (ee/cpu_*.cpp) share: register access,
// the branch cores, and the interpreted step their tables instantiate for
// each handler.
#include "ee/cpu.h"
#include "ee/cpu_idle.h"
#include "ee/cpu_step.h"
#include "ee/r5900_decode.h"
#include "ee/r5900_types.h"

namespace r5900 {

// The low 64 bits of a general register, and its low word.
inline u64& gpr(Cpu& c, u32 n) { return c.s.gpr[n].ud[0]; }
inline u32 gpr32(const Cpu& c, u32 n) { return c.s.gpr[n].uw[0]; }

// The effective address of a load or store: rs (low word) + imm.
inline u32 effectiveAddress(const Cpu& c, Instruction i) { return gpr32(c, i.rs()) + static_cast<u32>(i.imm()); }

// A conditional branch at `pc` with its offset in words: taken, npc goes to
// the target (the delay slot, already in pc, runs first) and a backward
// branch is an idle check; a likely branch not taken annuls its delay slot.
// Cpu::branch, which generated code calls, is this.
inline void branch(Cpu& c, bool taken, u32 pc, int offset, bool likely) {
  if (taken) {
    c.s.npc = pc + 4 + static_cast<u32>(offset) * 4;
    if (offset < 0) c.checkIdleLoop(pc, -offset * 4);
  } else if (likely) {
    c.s.pc = c.s.npc;
    c.s.npc += 4;
  }
}

// A coprocessor branch (BC0x, BC1x, BC2x) on the coprocessor's condition:
// taken when it equals the instruction's bit 16; bit 17 selects the likely form.
inline void coprocessorBranch(Cpu& c, Instruction i, u32 pc, bool condition) {
  branch(c, condition == i.branchOnTrue(), pc, i.imm(), i.branchLikely());
}

// An instruction with no effect here (CACHE, PREF, SYNC, the TLB operations).
inline void noEffect(Cpu&, Instruction, u32) {}

}  // namespace r5900
