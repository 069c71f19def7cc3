#pragma once
// The EE code generator's translation of a VU0 macro-mode word (op 18 with
// the CO bit): one call of rc::macroUpper, whose template argument names the
// upper operation and whose word argument gives dest, ft, fs and fd.
#include <string>

#include "common/types.h"

namespace recomp {

// The upper operation's number: funct below 0x3C; otherwise 0x80 plus four
// times the fd field plus the low two bits of funct (the second table).
u32 vuUpperIndex(u32 word);

// "rc::macroUpper<0xNN>(s, word);" for a known upper operation, or nothing:
// the lower operations, VCALLMS, the second table's moves, loads, divides and
// random-number operations and the undefined numbers stay on the interpreter.
std::string emitVuMacro(u32 word);

}  // namespace recomp
