#pragma once
// The interpreted step, inline: the decode tables' chained steps, the run
// loop and the single step share it. Each row of the tables has its own
// step instance (stepThrough<handler>), which carries the instruction out
// and goes on to the next one's step itself, so the jump to the next step
// is taken from as many places as there are instructions and the host
// predicts it from the instruction before.
#include <atomic>
#include <cstring>

#include "iop/iop_kernel.h"
#include "iop/iop_memory.h"
#include "iop/r3000.h"

namespace r3000 {

// Carries out `i`, the instruction at pc: pc and npc move on first (a taken
// branch sets npc only, so its delay slot runs next). Returns the new pc,
// which no handler changes.
inline u32 execute(IopKernel& k, Instruction i, Handler handler) {
  IopRegs& r = k.regs;
  const u32 address = r.pc;
  const u32 next = r.npc;
  r.pc = next;
  // Kept two plain stores: merged into one vector store (as the compiler
  // would) they hold the next step's fetch back by the merge's latency.
  std::atomic_signal_fence(std::memory_order_relaxed);
  r.npc = next + 4;
  handler(k, i, address);
  r.gpr[0] = 0;  // handlers write r0 freely
  return next;
}

// The host function bound to the word at pc, when the run loop must call it
// (not when the word sits in a taken branch's delay slot); 0 when none.
inline u32 boundEntry(const IopKernel& k, u32 pc) {
  if ((pc & IopKernel::kRamSegmentMask) != 0) return 0;
  const u32 id = k.hleIndex[(pc >> 2) & (IopKernel::kHleWords - 1)];
  return id != 0 && k.regs.npc == pc + 4 ? id : 0;
}

// A bound word reached as code: the call returns to its caller as a jump
// through ra would, then the host function runs (a thread switch inside it
// saves a context that resumes after the call). Out of line: every step
// instance calls it (iop/r3000_run.cpp).
void callHost(IopKernel& k, u32 id);

// The word at pc when it decodes; false leaves the fetch to the run loop.
inline bool fetchQuietly(IopKernel& k, u32 pc, u32& word) {
  const u8* at = iopmem::decode(k, pc, sizeof word);
  if (at == nullptr) return false;
  std::memcpy(&word, at, sizeof word);
  return true;
}

// Runs `i` and, while `chain` allows and nothing calls for the run loop (a
// run to leave, a fetch to fault), the instructions after it. A host call
// the chain reaches is one of its steps, made at once: library calls cost
// no trip through the run loop. Returns the chain left: the steps made are
// `chain` minus the result.
template <Handler kHandler>
u32 stepThrough(IopKernel& k, Instruction i, u32 chain) {
  u32 pc = execute(k, i, kHandler);
  if (--chain == 0 || k.leaveRun) return chain;
  if (const u32 id = boundEntry(k, pc)) {
    callHost(k, id);
    if (--chain == 0 || k.leaveRun || !k.error.empty()) return chain;
    pc = k.regs.pc;
    if (boundEntry(k, pc) != 0) return chain;  // a call returning onto another: the run loop makes it
  }
  u32 word;
  if (!fetchQuietly(k, pc, word)) return chain;
  const Instruction next{word};
  return kSteps[stepSlot(next)](k, next, chain);
}

}  // namespace r3000
