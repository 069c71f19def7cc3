#pragma once
// How the EE code generator treats a word before it translates it: branches
// and jumps, which are translated together with their delay slot, and words
// that are never translated and always run on the interpreter.
#include "common/types.h"

namespace recomp {

// JR, JALR, the REGIMM branches, J, JAL, the conditional branches and their
// likely forms, and the coprocessor branches BC0x, BC1x and BC2x.
bool hasDelaySlot(u32 word);

// SYSCALL, BREAK, every COP0 word but MFC0, BC2x and the opcodes the R5900
// does not define. Tested before hasDelaySlot: BC2x is both.
bool needsInterpreter(u32 word);

}  // namespace recomp
