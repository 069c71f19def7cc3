#pragma once
// What generated EE code compiles against: the register and memory names it
// uses, the exit of a generated function, the checks on its loop back edges
// and the helpers for instructions that need more than one C++ expression.
// The main program and every recompiled-code library include it; the
// helpers reuse the interpreter's own arithmetic, so both give the same
// results.
//
// A generated function declares `c` (the Cpu), `s` (its CpuState), `m` (its
// Memory) and `n` (instructions executed and not yet reported); the macros
// below are written in terms of those names.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "ee/r5900_fpu.h"
#include "ee/r5900_mmi_shuffle.h"
#include "ee/r5900_muldiv.h"
#include "ee/vu_macro.h"
#include "ee/vu_ops.h"

// The FPU's multiply-add rounds the product and the sum apart: generated
// code must never be contracted into fused multiply-adds, whatever compiler
// builds the libraries (GCC is told so by -ffp-contract=off).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

// Generated table files export their function with __declspec(dllexport);
// elsewhere that is default visibility.
#if !defined(_WIN32) && !defined(__declspec)
#define __declspec(x) __attribute__((visibility("default")))
#endif

// Each library's table file exports the stamp of the headers it was built with.
#define RC_EXPORT_STAMP \
  extern "C" __declspec(dllexport) rc::Stamp velmireStamp() { return rc::kStamp; }

// The low 64 bits of general register r, assignable.
#define RC_R(r) (s.gpr[r].ud[0])
// The low 32 bits of general register r as a value of type uint32_t.
#define RC_W(r) (uint32_t(s.gpr[r].uw[0]))
// Leaves the generated function at EE address x.
#define RC_EXIT(x) return rc::exit(c, n, (x))
// SYSCALL `word` at `pc` (counted in n), then leaves where the kernel went on.
#define RC_SYSCALL(word, pc) return rc::syscall(c, n, (word), (pc))

namespace rc {

// What a library was built against: a library whose stamp differs from the
// program's would read the Cpu, the Memory or a VU unit (compiled VU blocks)
// at other offsets.
struct Stamp {
  uint32_t version;
  uint32_t cpuStateSize;
  uint32_t cpuSize;
  uint32_t memorySize;
  uint32_t vuMicroSize;
  uint32_t vuPairSize;

  friend constexpr bool operator==(const Stamp&, const Stamp&) = default;
};
inline constexpr uint32_t kHeaderVersion = 2;
inline constexpr Stamp kStamp{kHeaderVersion, sizeof(CpuState), sizeof(Cpu), sizeof(Memory),
                              sizeof(VuMicro), sizeof(VuMicro::Pair)};

// Reports the function's count and makes x the current address, with no
// branch pending: what the run loop expects of every exit.
inline uint32_t exit(Cpu& c, uint64_t n, uint32_t x) {
  c.s.pc = x;
  c.s.npc = x + 4;
  c.executed += n;
  c.mem.timers.cycles += n;  // one EE cycle per instruction, as the interpreter counts
  return x;
}

// True once the run loop's kernel tick is due (`n` not yet reported).
inline bool due(const Cpu& c, uint64_t n) { return c.executed + n >= c.nextTick; }

// The idle detection of a taken backward branch at `branchPc` over a loop of
// `loopBytes`: the count so far is reported first (and n zeroed), so that
// the check and a clock skip see the true clock. True when the run loop must
// take over now, as after a skip.
inline bool idle(Cpu& c, uint64_t& n, uint32_t branchPc, int loopBytes) {
  c.executed += n;
  c.mem.timers.cycles += n;
  n = 0;
  c.idleCheck(branchPc, loopBytes);
  return c.executed >= c.nextTick;
}

// JAL and JALR note their call, JR $31 its return, as the interpreter does
// while the run keeps call statistics. A library built with
// VELMIRE_NO_CALL_NOTES notes nothing: the benchmark's measure of what the
// flag's test costs.
#ifdef VELMIRE_NO_CALL_NOTES
inline void call(Cpu&, uint32_t, uint32_t) {}
inline void returnTo(Cpu&, uint32_t) {}
#else
inline void call(Cpu& c, uint32_t target, uint32_t returnAddress) { c.trackCall(target, returnAddress); }
inline void returnTo(Cpu& c, uint32_t address) { c.trackReturn(address); }
#endif

// A system call, as the run loop's interpreter makes it: the instructions
// before it are reported, pc and npc already lie past it and currentPc at
// it while the kernel serves it, and it is counted after. The kernel may
// switch threads or start a handler: the function leaves wherever pc is then.
inline uint32_t syscall(Cpu& c, uint64_t n, uint32_t word, uint32_t pc) {
  exit(c, n - 1, pc + 4);
  c.currentPc = pc;
  c.execute(word, pc);
  c.s.gpr[0] = u128{};
  c.executed += 1;
  c.mem.timers.cycles += 1;
  return c.s.pc;
}

// The idle check of a back edge whose loop runs alone (from its head to the
// branch's delay slot, with no other back edge and no way out but an exit or
// its branch not taken) and whose words write only the registers in the
// mask kWritten. `loop` is the back edge whose check came last in this call,
// with nothing but its loop run since (0 otherwise): the registers outside
// kWritten are then those the last check kept, and only kWritten's need
// comparing and keeping, as Cpu::idleCheck does for all of them. When they
// and the store count are unchanged, the full check follows: it counts the
// streak and may move the clock.
template <uint32_t kWritten, size_t... kRegister>
inline bool keepWritten(Cpu& c, std::index_sequence<kRegister...>) {
  bool same = true;
  const auto keep = [&](size_t r) {
    const uint64_t value = c.s.gpr[r].ud[0];
    same &= value == c.idleSnapshot[r];
    c.idleSnapshot[r] = value;
  };
  ((kWritten >> kRegister & 1 ? keep(kRegister) : void()), ...);
  return same;
}

template <uint32_t kWritten>
inline bool idleLoop(Cpu& c, uint64_t& n, uint32_t& loop, uint32_t branchPc, int loopBytes) {
  if (loop == branchPc) {
    const bool sameStores = c.mem.stores == c.idleStores;
    if (!keepWritten<kWritten>(c, std::make_index_sequence<32>{}) || !sameStores) {
      c.idleStores = c.mem.stores;
      c.idleRepeats = 0;
      return false;
    }
  }
  loop = branchPc;
  return idle(c, n, branchPc, loopBytes);
}

// One instruction left to the interpreter, inside the generated function:
// pc, npc and the counters stay as they are (the text has counted it).
inline void interp(Cpu& c, uint32_t insn, uint32_t pc) {
  c.execute(insn, pc);
  c.s.gpr[0] = u128{};
}

// MULT, DIV and their forms on HI/LO lane `half`; mult returns LO, which
// the text writes to rd.
inline uint64_t mult(CpuState& s, int half, uint32_t a, uint32_t b, bool isSigned, bool accumulate) {
  return muldiv::multiply(s, half, a, b, isSigned, accumulate);
}
inline void div(CpuState& s, int half, uint32_t n, uint32_t d, bool isSigned) { muldiv::divide(s, half, n, d, isSigned); }

inline uint64_t sx32(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// All 128 bits of general register r.
inline __m128i ld(const CpuState& s, int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.gpr[r])); }
inline void st(CpuState& s, int r, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(&s.gpr[r]), v); }

// PPACH and PPACB: the even lanes of b low, those of a high.
inline __m128i pack16(__m128i a, __m128i b) { return mmi::pack16(a, b); }
inline __m128i pack8(__m128i a, __m128i b) { return mmi::pack8(a, b); }
// QFSRV: a:b shifted right by SA bits, the low 128 bits.
inline __m128i qfsrv(const CpuState& s, __m128i a, __m128i b) { return mmi::qfsrv(s, a, b); }

// The FPU's results: no infinities or NaNs, division by zero saturates.
inline float fclamp(float f) { return fpu::clamp(f); }
inline float fdiv(float a, float b) { return fpu::div(a, b); }
inline float fsqrt(float a) { return fpu::sqrt(a); }
inline float frsqrt(float a, float b) { return fpu::rsqrt(a, b); }
// CVT.W: the integer's bits, carried in a float register.
inline float ftoi(float a) { return std::bit_cast<float>(fpu::toInt(a)); }
// The compares: the condition bit that BC1F and BC1T test.
inline void fcond(CpuState& s, bool condition) { s.fcr31 = fpu::withCondition(s.fcr31, condition); }

// VU0 macro upper operation N (the number of `word`) on the EE's VU0
// registers, flags included: the interpreter's own operation, so that dest,
// ft, fs and fd come from the word and one instance serves every word.
template <uint32_t N>
inline void macroUpper(CpuState& s, uint32_t word) { vuMacroUpper<N>(s, word); }

}  // namespace rc
