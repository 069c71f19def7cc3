// The R3000's run loop: chains of interpreted steps (iop/r3000_step.h),
// host calls where a bound word is reached as code, and the checks that end
// a run between them.
#include <algorithm>

#include "iop/iop_kernel.h"
#include "iop/iop_memory.h"
#include "iop/r3000.h"
#include "iop/r3000_step.h"

namespace {

// Instructions one chain of steps runs at most before the loop looks again.
constexpr u64 kChain = 64;

}  // namespace

void r3000::callHost(IopKernel& k, u32 id) {
  IopRegs& r = k.regs;
  r.pc = r.gpr[IopRegs::kRa];
  r.npc = r.pc + 4;
  ++k.kernelCalls;
  HleEntry& entry = k.hle[id - 1];
  ++entry.calls;
  entry.function();
}

void stepR3000(IopKernel& k) {
  const r3000::Instruction i{k.load<u32>(k.regs.pc)};  // a fetch fault gives 0, a no-op
  r3000::execute(k, i, i.op() == r3000::op::kSpecial ? r3000::kSpecialTable.handlers[i.funct()]
                                                     : r3000::kMainTable.handlers[i.op()]);
}

u64 runIop(IopKernel& k, u64 budget) {
  k.leaveRun = false;
  u64 steps = 0;
  // A fault sets leaveRun as well; a host function may set the error alone.
  while (steps < budget && !k.leaveRun && k.error.empty()) {
    if (const u32 id = r3000::boundEntry(k, k.regs.pc)) {
      r3000::callHost(k, id);
      ++steps;
      continue;
    }
    const u32 chain = static_cast<u32>(std::min(budget - steps, kChain));
    const r3000::Instruction i{k.load<u32>(k.regs.pc)};  // a fetch fault gives 0, a no-op
    steps += chain - r3000::kSteps[r3000::stepSlot(i)](k, i, chain);
  }
  k.instructions += steps;
  return steps;
}
