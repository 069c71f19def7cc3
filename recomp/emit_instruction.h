#pragma once
// The EE code generator's translation of one instruction word that is
// neither a branch nor left to the interpreter for good: one C++ statement
// over the names of "recomp/runtime.h" that does what the interpreter does
// for that word, or nothing when the word has no effect.
#include <string>

#include "common/types.h"

namespace recomp {

// The statement for `word` at EE address `pc`. A word without a translation
// of its own becomes "rc::interp(c, word, pc);", which is always exact.
std::string emitInstruction(u32 word, u32 pc);

}  // namespace recomp
