#pragma once
// R5900 programs translated whole at build time for the recompiler's tests
// (generators/program_functions.cpp): every function's generated text, with
// a table of its labels.
#include <cstddef>
#include <cstdint>
#include <iterator>  // std::size in the generated tables

#include "ee/cpu.h"

struct RecompiledEntry {
  uint32_t address;  // a label
  rc::Function function;
  uint32_t functionIndex;  // which of the program's functions holds it
};

struct RecompiledFunction {
  const char* name;
  uint32_t entry;
};

struct RecompiledProgram {
  const char* name;  // the fixture <name>.elf
  const RecompiledEntry* entries;
  size_t entryCount;
  const RecompiledFunction* functions;
  size_t functionCount;
};

extern const RecompiledProgram kRecompiledPrograms[];
extern const size_t kRecompiledProgramCount;
