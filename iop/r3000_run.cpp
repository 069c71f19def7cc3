// The R3000's step and run loop. The hot path per step: the two flags that
// end a run, one flat look-up of the binding table, the fetch's address
// decoding and one indexed call.
#include "iop/iop_kernel.h"
#include "iop/iop_memory.h"
#include "iop/r3000.h"

namespace {

// A bound word reached as code: the call returns to its caller as a jump
// through ra would, then the host function runs (a thread switch inside it
// saves a context that resumes after the call).
void hostCall(IopKernel& k, u32 id) {
  IopRegs& r = k.regs;
  r.pc = r.gpr[IopRegs::kRa];
  r.npc = r.pc + 4;
  ++k.kernelCalls;
  HleEntry& entry = k.hle[id - 1];
  ++entry.calls;
  entry.function();
}

inline void step(IopKernel& k) {
  IopRegs& r = k.regs;
  const u32 address = r.pc;
  const r3000::Instruction i{k.load<u32>(address)};  // a fetch fault gives 0, a no-op
  r.pc = r.npc;
  r.npc += 4;
  r3000::kMainTable.handlers[i.op()](k, i, address);
  r.gpr[0] = 0;
}

}  // namespace

void stepR3000(IopKernel& k) { step(k); }

u64 runIop(IopKernel& k, u64 budget) {
  k.leaveRun = false;
  u64 steps = 0;
  for (; steps < budget; ++steps) {
    if (k.leaveRun || !k.error.empty()) break;
    const u32 pc = k.regs.pc;
    if ((pc & IopKernel::kRamSegmentMask) == 0) {
      const u32 id = k.hleIndex[(pc >> 2) & (IopKernel::kHleWords - 1)];
      // Not in a taken branch's delay slot: there the stored word runs.
      if (id != 0 && k.regs.npc == pc + 4) {
        hostCall(k, id);
        continue;
      }
    }
    step(k);
  }
  k.instructions += steps;
  return steps;
}
