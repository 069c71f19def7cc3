#pragma once
// MULT, MULTU, DIV and DIVU on HI/LO, with their lane-1 and multiply-add
// forms (MULT1, DIV1, MADD, MADD1, ...), written once for the interpreter
// (Cpu::mult, Cpu::div) and for generated code. `half` is the HI/LO lane:
// 0 for the plain forms, 1 for the MMI "1" forms.
#include <cstdint>

#include "common/types.h"
#include "ee/cpu_state.h"
#include "ee/r5900_types.h"

namespace muldiv {

// The 64-bit product of two low words (plus HI:LO of the lane when
// accumulating): its high word to HI, its low word to LO, each sign-extended.
// Returns LO, which the R5900 also writes to rd.
inline u64 multiply(CpuState& s, int half, u32 a, u32 b, bool isSigned, bool accumulate) {
  u64 product = isSigned ? static_cast<u64>(s64{static_cast<s32>(a)} * static_cast<s32>(b)) : u64{a} * b;
  if (accumulate) product += (u64{s.hi.uw[2 * half]} << 32) | s.lo.uw[2 * half];
  s.hi.ud[half] = r5900::sext32(static_cast<u32>(product >> 32));
  s.lo.ud[half] = r5900::sext32(static_cast<u32>(product));
  return s.lo.ud[half];
}

// The MIPS divider's 32-bit result, shared with the IOP's R3000. It never
// traps: division by zero and the one overflowing quotient give fixed values.
struct Division {
  u32 quotient;
  u32 remainder;
};

constexpr Division divide32(u32 n, u32 d, bool isSigned) {
  if (isSigned) {
    const s32 sn = static_cast<s32>(n);
    const s32 sd = static_cast<s32>(d);
    // By zero the divider gives up at once: quotient -1 (1 for a negative
    // dividend), remainder the dividend.
    if (sd == 0) return {sn < 0 ? 1u : ~0u, n};
    if (sn == INT32_MIN && sd == -1) return {n, 0};  // the quotient overflows back to 0x80000000
    return {static_cast<u32>(sn / sd), static_cast<u32>(sn % sd)};
  }
  if (d == 0) return {~0u, n};
  return {n / d, n % d};
}

// Quotient to LO, remainder to HI, each sign-extended.
inline void divide(CpuState& s, int half, u32 n, u32 d, bool isSigned) {
  const Division result = divide32(n, d, isSigned);
  s.lo.ud[half] = r5900::sext32(result.quotient);
  s.hi.ud[half] = r5900::sext32(result.remainder);
}

}  // namespace muldiv
