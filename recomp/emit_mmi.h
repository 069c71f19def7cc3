#pragma once
// The EE code generator's translation of a multimedia word (op 28): the
// operations that are one SSE expression over whole 128-bit registers.
#include <string>

#include "common/types.h"

namespace recomp {

// "rc::st(s, rd, expression);" (";" alone when rd is 0), PMTHI's and PMTLO's
// own statement, or nothing: the word is then left to the interpreter.
std::string emitMmi(u32 word);

}  // namespace recomp
