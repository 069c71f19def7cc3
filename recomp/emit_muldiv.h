#pragma once
// The EE code generator's translation of the multiplies and divides on
// HI/LO: MULT, MULTU, DIV, DIVU and the multimedia group's MADD, MADDU and
// lane-1 forms. Each becomes one call of the arithmetic the interpreter uses.
#include <string>

#include "common/types.h"

namespace recomp {

// The statement for such a word, or nothing for any other word.
std::string emitMultiplyDivide(u32 word);

}  // namespace recomp
