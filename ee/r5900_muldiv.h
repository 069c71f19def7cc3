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

// Quotient to LO, remainder to HI, each sign-extended. The divider never
// traps: division by zero and the one overflowing quotient give fixed values.
inline void divide(CpuState& s, int half, u32 n, u32 d, bool isSigned) {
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
  s.lo.ud[half] = r5900::sext32(quotient);
  s.hi.ud[half] = r5900::sext32(remainder);
}

}  // namespace muldiv
