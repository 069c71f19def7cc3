#pragma once
// The R3000's instruction word. The IOP's encodings are the MIPS I subset of
// the R5900's, so its fields and opcode numbers are those of
// ee/r5900_types.h under the IOP's own names.
#include "ee/r5900_types.h"

namespace r3000 {

using Instruction = r5900::Instruction;
namespace op = r5900::op;
namespace special = r5900::special;

// REGIMM (op 1) looks at two bits of rt only.
inline constexpr u32 kRegimmGeBit = 1u << 0;     // branch when rs >= 0 rather than < 0
inline constexpr u32 kRegimmLinkBits = 0x1Eu;    // rt 16 and 17 (BLTZAL, BGEZAL) link
inline constexpr u32 kRegimmLink = 0x10u;
// COP0: rs 0 is MFC0; the IOP's COP0 reads as 0 and takes no writes.
inline constexpr u32 kCop0Mfc0 = 0;

}  // namespace r3000
