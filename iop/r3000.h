#pragma once
// The IOP's processor: an interpreter of the R3000 instructions that the
// game's IRX modules use, over IOP memory (iop/iop_memory.h), and the run
// loop that hands control to host functions where the import linker or the
// kernel bound a word of RAM to one. No exceptions, caches or coprocessors:
// a fault stops the IOP with its text in `IopKernel::error`.
#include <array>

#include "common/types.h"
#include "iop/r3000_types.h"

class IopKernel;

namespace r3000 {

// One instruction: the kernel, the word and the instruction's own address.
using Handler = void (*)(IopKernel& k, Instruction i, u32 address);

struct Row {
  u8 code;
  Handler handler;
  const char* mnemonic;
};

// A directly indexed decode table of 64 slots; an undefined slot has no
// mnemonic and faults.
struct Table {
  static constexpr int kSlots = 64;
  std::array<Handler, kSlots> handlers;
  std::array<const char*, kSlots> mnemonics;
};

extern const Table kMainTable;     // by op
extern const Table kSpecialTable;  // op 0, by funct

// One instruction's interpreted step and those after it (iop/r3000_step.h):
// `chain` steps at most; returns the chain left.
using Step = u32 (*)(IopKernel& k, Instruction i, u32 chain);

// The steps of both tables in one: the main table's slots by op, then the
// SPECIAL table's by funct.
constexpr int kStepSlots = 2 * Table::kSlots;
extern const std::array<Step, kStepSlots> kSteps;

constexpr u32 stepSlot(Instruction i) { return i.op() == op::kSpecial ? Table::kSlots + i.funct() : i.op(); }

// The mnemonic of the table row that carries `word` out; null when it faults.
const char* mnemonic(u32 word);

}  // namespace r3000

// Interprets the instruction at pc: fetch, advance pc and npc (a taken branch
// only sets npc, so its delay slot runs first), carry out.
void stepR3000(IopKernel& k);

// Runs up to `budget` steps: instructions, and host calls where the word at
// pc is bound to one (unless it sits in a taken branch's delay slot). Stops
// early when `IopKernel::leaveRun` is set or a fault is kept. Returns the
// steps made, which `IopKernel::instructions` also counts.
u64 runIop(IopKernel& k, u64 budget);
