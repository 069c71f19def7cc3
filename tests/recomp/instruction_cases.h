#pragma once
// The instruction cases the build translates for the recompiler's tests
// (generators/instruction_cases.cpp writes them): each word's statement,
// compiled into a function of generated form that runs it once and exits
// after it.
#include <cstddef>
#include <cstdint>

#include "ee/cpu.h"

struct InstructionCase {
  uint32_t word;
  uint32_t pc;
  rc::Function run;  // entered at pc, leaves at pc + 4
};

extern const InstructionCase kInstructionCases[];
extern const size_t kInstructionCaseCount;
