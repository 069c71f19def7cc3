#pragma once
// The lower operations that a VU in micro mode and the COP2 macro
// instructions of the EE share: moves between registers, the indexed loads
// and stores, the divider and the random register. Exported: compiled VU
// blocks and the macro path call it as well as the interpreter.
#include <cstdint>

#include "common/types.h"
#include "ee/vu.h"

// Evaluates the lower special operation in `lo` (MOVE, MR32, LQI, SQI, LQD,
// SQD, DIV, SQRT, RSQRT, MTIR, MFIR, ILWR, ISWR, RNEXT, RGET, RINIT, RXOR) on
// the registers `regs` and the data memory `data` of `qwords` quadwords (a
// power of two; addresses wrap in it). DIV, SQRT and RSQRT write their
// result's float bits to *result. Returns false, changing nothing, for every
// other word.
VELMIRE_EXPORT bool vuLowerCommon(VuRegs regs, uint32_t lo, uint8_t* data, uint32_t qwords, uint32_t* result);

namespace vulower {

// The elementary-function unit: the P value of ESADD ... EEXP (lower word
// `lo`) from vf[fs] = v, an infinite result clamped as the divider's.
VELMIRE_EXPORT uint32_t elementary(uint32_t lo, const u128& v);

}  // namespace vulower
