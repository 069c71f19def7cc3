// MMI (op 28): the multimedia group — 128-bit parallel arithmetic and the
// second multiply/divide pipeline. Not carried out yet: every word stops the
// run as an unimplemented MMI instruction. Cpu::mult and Cpu::div already
// serve lane 1 (MULT1, DIV1, MADD1).
#include "ee/cpu.h"

void Cpu::mmi(u32 insn, u32 pc) { unimplemented(insn, pc, "MMI"); }
