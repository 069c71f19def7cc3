// The Cpu's shared services: stopping the run, idle detection, the call
// statistics and the multiply, divide and branch cores.
#include "ee/cpu.h"

#include <algorithm>

#include "common/format.h"
#include "ee/memory.h"
#include "ee/cpu_idle.h"
#include "ee/cpu_ops.h"
#include "ee/r5900_decode.h"
#include "ee/r5900_muldiv.h"
#include "ee/r5900_types.h"

Cpu::Cpu(Memory& memory) : mem(memory) {}

void Cpu::halt(StopReason reason, std::string detail) {
  if (stopReason != StopReason::kRunning) return;
  stopReason = reason;
  stopDetail = std::move(detail);
  mem.attention = true;
}

void Cpu::entriesMoved() { mem.attention = true; }

void Cpu::unimplemented(u32 insn, u32 pc, const char* name) {
  halt(StopReason::kUnimplemented, text::format("{} (opcode 0x{:08X} at 0x{:08X})", name, insn, pc));
}

void r5900::stopUnimplemented(Cpu& cpu, u32 word, u32 pc, const char* name) { cpu.unimplemented(word, pc, name); }

void Cpu::idleCheck(u32 branchPc, int loopBytes) { checkIdleLoop(branchPc, loopBytes); }

void Cpu::idleRepeatedPass() {
  if (!idle_snapshot::sameAndKeep(s, idleSnapshot)) {
    idleRepeats = 0;  // the streak starts again from this pass
    return;
  }
  if (++idleRepeats < kIdleRepeats) return;
  idleRepeats = 0;
  const u64 next = mem.timers.nextEvent();
  if (next == EeTimers::kNoEvent || next <= mem.timers.cycles) return;
  idleSkipped += next - mem.timers.cycles;
  mem.timers.cycles = next;
  nextTick = executed;   // the run loop ticks the kernel at its next step
  mem.attention = true;  // and looks at the deadline before it
}

void Cpu::noteCall(u32 target, u32 returnAddress) {
  if (callCounts[target]++ == 0) firstCalls.push_back(target);
  if (s.callStack.size() < CpuState::kMaxCallRecords) s.callStack.push_back({target, returnAddress});
}

void Cpu::noteReturn(u32 address) {
  // Only the top records are searched: a return that matches none of them
  // (a longjmp, a thread switch) leaves the stack as it is.
  std::vector<CallRecord>& stack = s.callStack;
  const size_t depth = std::min(stack.size(), kReturnSearchDepth);
  for (size_t k = 1; k <= depth; ++k) {
    if (stack[stack.size() - k].returnAddress == address) {
      stack.resize(stack.size() - k);
      return;
    }
  }
}

void Cpu::branch(bool taken, u32 pc, int offset, bool likely) { r5900::branch(*this, taken, pc, offset, likely); }

void Cpu::mult(int half, u32 rs, u32 rt, u32 rd, bool isSigned, bool accumulate) {
  s.gpr[rd].ud[0] = muldiv::multiply(s, half, s.gpr[rs].uw[0], s.gpr[rt].uw[0], isSigned, accumulate);
}

void Cpu::div(int half, u32 rs, u32 rt, bool isSigned) {
  muldiv::divide(s, half, s.gpr[rs].uw[0], s.gpr[rt].uw[0], isSigned);
}
