// COP2 words with the CO bit: VU0 operations in macro mode. Not carried out
// yet: every such word stops the run as an unimplemented VU0 macro instruction.
#include "ee/cpu.h"

void Cpu::cop2Macro(u32 insn, u32 pc) { unimplemented(insn, pc, "VU0 macro instruction"); }
