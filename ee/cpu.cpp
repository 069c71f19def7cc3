// The Cpu's shared services: stopping the run, idle detection, the call
// statistics and the multiply, divide and branch cores.
#include "ee/cpu.h"

#include <algorithm>

#include "common/format.h"
#include "ee/memory.h"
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

namespace {

// idleBranch while no streak is under way: no branch lies at an odd address.
constexpr u32 kNoIdleBranch = 1;

// The low half of general register r. Read as a 64-bit word on its own, so
// that the load takes the handler's recent store from the store buffer (a
// wider one, or one the compiler merged, would wait for it to retire).
u64 lowHalf(const CpuState& s, int r) { return static_cast<const volatile u64&>(s.gpr[r].ud[0]); }

}  // namespace

void Cpu::takeIdleSnapshot() {
#pragma GCC unroll 31
  for (int r = 1; r < 32; ++r) idleSnapshot[r] = lowHalf(s, r);
}

bool Cpu::sameRegistersAsLastCheck() {
  u64 diff = 0;
#pragma GCC unroll 31
  for (int r = 1; r < 32; ++r) {
    const u64 value = lowHalf(s, r);
    diff |= value ^ idleSnapshot[r];
    idleSnapshot[r] = value;
  }
  return diff == 0;
}

void Cpu::idleCheck(u32 branchPc, int loopBytes) {
  // A loop whose registers come round unchanged and which stores nothing
  // only waits for time to pass. The registers are compared only when the
  // rest already matches; the snapshot is taken on every check of a short
  // loop. A longer loop never goes idle and its check only ends the streak
  // (the next check at its branch is as long again, so a snapshot taken
  // here would never be compared).
  if (loopBytes > kIdleMaxLoopBytes) {
    idleBranch = kNoIdleBranch;
    idleRepeats = 0;
    return;
  }
  if (branchPc == idleBranch && mem.stores == idleStores) {
    if (sameRegistersAsLastCheck()) {
      if (++idleRepeats < kIdleRepeats) return;
      idleRepeats = 0;
      const u64 next = mem.timers.nextEvent();
      if (next == EeTimers::kNoEvent || next <= mem.timers.cycles) return;
      idleSkipped += next - mem.timers.cycles;
      mem.timers.cycles = next;
      nextTick = executed;  // the run loop ticks the kernel at its next step
      mem.attention = true;  // and looks at the deadline before it
      return;
    }
  } else {
    takeIdleSnapshot();
  }
  idleBranch = branchPc;
  idleStores = mem.stores;
  idleRepeats = 0;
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
