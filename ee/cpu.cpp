// The Cpu's shared services: stopping the run, idle detection, the call
// statistics and the multiply, divide and branch cores.
#include "ee/cpu.h"

#include <immintrin.h>

#include <algorithm>

#include "common/format.h"
#include "ee/memory.h"
#include "ee/cpu_ops.h"
#include "ee/r5900_decode.h"
#include "ee/r5900_types.h"

using r5900::sext32;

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

// The low halves of four registers from r, in one vector (in the order
// r, r+2, r+1, r+3: the order does not matter as long as it stays the same).
__m256i lowHalves(const u128* r) {
  return _mm256_unpacklo_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 2)));
}

}  // namespace

void Cpu::takeIdleSnapshot() {
  for (int group = 0; group < kIdleSnapshotVectors; ++group) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(&idleSnapshot[4 * group]), lowHalves(&s.gpr[4 * group]));
  }
}

bool Cpu::sameRegistersAsLastCheck() {
  // XOR against the snapshot, OR the differences together, store the new
  // snapshot. r0 (lane 0 of the first vector) is left out.
  const __m256i notR0 = _mm256_setr_epi64x(0, -1, -1, -1);
  __m256i diff = _mm256_setzero_si256();
  for (int group = 0; group < kIdleSnapshotVectors; ++group) {
    auto* snapshot = reinterpret_cast<__m256i*>(&idleSnapshot[4 * group]);
    const __m256i value = lowHalves(&s.gpr[4 * group]);
    const __m256i changed = _mm256_xor_si256(value, _mm256_load_si256(snapshot));
    diff = _mm256_or_si256(diff, group == 0 ? _mm256_and_si256(changed, notR0) : changed);
    _mm256_store_si256(snapshot, value);
  }
  return _mm256_testz_si256(diff, diff) != 0;
}

void Cpu::idleCheck(u32 branchPc, int loopBytes) {
  // A loop whose registers come round unchanged and which stores nothing
  // only waits for time to pass. The registers are compared only when the
  // rest already matches; the snapshot is taken on every call.
  if (loopBytes <= kIdleMaxLoopBytes && branchPc == idleBranch && mem.stores == idleStores) {
    if (sameRegistersAsLastCheck()) {
      if (++idleRepeats < kIdleRepeats) return;
      idleRepeats = 0;
      const u64 next = mem.timers.nextEvent();
      if (next == EeTimers::kNoEvent || next <= mem.timers.cycles) return;
      idleSkipped += next - mem.timers.cycles;
      mem.timers.cycles = next;
      nextTick = executed;  // the run loop ticks the kernel at its next step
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
  const u32 a = s.gpr[rs].uw[0];
  const u32 b = s.gpr[rt].uw[0];
  u64 product = isSigned ? static_cast<u64>(s64{static_cast<s32>(a)} * static_cast<s32>(b)) : u64{a} * b;
  if (accumulate) product += (u64{s.hi.uw[2 * half]} << 32) | s.lo.uw[2 * half];
  s.hi.ud[half] = sext32(static_cast<u32>(product >> 32));
  s.lo.ud[half] = sext32(static_cast<u32>(product));
  s.gpr[rd].ud[0] = s.lo.ud[half];
}

void Cpu::div(int half, u32 rs, u32 rt, bool isSigned) {
  const u32 n = s.gpr[rs].uw[0];
  const u32 d = s.gpr[rt].uw[0];
  u32 quotient;
  u32 remainder;
  if (isSigned) {
    const s32 sn = static_cast<s32>(n);
    const s32 sd = static_cast<s32>(d);
    if (sd == 0) {
      // The divider gives up at once: LO = -1 (or 1 for a negative dividend), HI = dividend.
      quotient = sn < 0 ? 1u : ~0u;
      remainder = n;
    } else if (sn == INT32_MIN && sd == -1) {
      quotient = n;  // the quotient overflows back to 0x80000000
      remainder = 0;
    } else {
      quotient = static_cast<u32>(sn / sd);
      remainder = static_cast<u32>(sn % sd);
    }
  } else if (d == 0) {
    quotient = ~0u;
    remainder = n;
  } else {
    quotient = n / d;
    remainder = n % d;
  }
  s.lo.ud[half] = sext32(quotient);
  s.hi.ud[half] = sext32(remainder);
}
