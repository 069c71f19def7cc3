#pragma once
// The EE code generator's translation of an FPU word (op 17): plain
// single-precision arithmetic wrapped in the support functions that give the
// R5900 FPU's results (clamping, its division and roots, saturating
// conversion, the condition bit).
#include <string>

#include "common/types.h"

namespace recomp {

// The statement for a COP1 word, or nothing: the word is then left to the
// interpreter. BC1x never arrives here.
std::string emitCop1(u32 word);

}  // namespace recomp
