#pragma once
// Decode tables of the R5900 interpreter. Each instruction group is written
// as constexpr rows {encoding, handler, mnemonic} and expanded at compile time
// into a directly indexed table; a duplicate row, a row outside the group or
// (for the groups that list their undefined encodings) a missing encoding
// does not compile. The mnemonic names the instruction in traces and tests.
//
// The tables are what runs: dispatch<Group> indexes a group's table and calls
// the slot's handler, and the slot of a sub-group is itself the dispatch of
// that sub-group (groupRow), so decode() walks exactly the path execution
// takes. Each slot also holds its handler's interpreted step (stepThrough),
// which the run loop reaches through decode() and its cache.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "ee/r5900_types.h"

class Cpu;

namespace r5900 {

using Handler = void (*)(Cpu&, Instruction, u32 pc);

// The interpreted step of one handler: carries out `word` as the instruction
// at the Cpu's pc through the handler and counts it; then, until `chain`
// instructions have run or something calls for the run loop, fetches the
// next instruction and goes on with its step.
using Step = void (*)(Cpu&, u32 word, u32 chain);
template <Handler kHandler>
void stepThrough(Cpu& cpu, u32 word, u32 chain);  // ee/cpu_step.h

enum class SlotKind : u8 {
  kUndefined,  // stops the run as an unimplemented instruction of its group
  kExecuted,   // carried out by its handler
  kGroup,      // its handler dispatches into a sub-table
  kDelegated,  // handed to another unit: VU0 macro mode
};

struct OpGroup;

struct OpRow {
  u8 code;
  Handler handler;
  const char* mnemonic;
  SlotKind kind = SlotKind::kExecuted;
  const OpGroup* group = nullptr;  // the sub-table of a kGroup row
};

struct OpSlot {
  Handler handler = nullptr;
  const char* mnemonic = nullptr;
  SlotKind kind = SlotKind::kUndefined;
  const OpGroup* group = nullptr;
  Step step = nullptr;  // stepThrough<handler>
};

struct OpGroup {
  static constexpr int kMaxSlots = 64;

  const char* name;  // the group's name in "unimplemented" stops
  Field key;
  int size;
  std::array<OpSlot, kMaxSlots> slots;
  u32 shift = 0;  // the key field's place in the word: slot = (word >> shift) & mask
  u32 mask = 0;

  const OpSlot& operator[](Instruction i) const { return slots[(i.word >> shift) & mask]; }
};

// What carries out an instruction: the innermost slot and its group.
struct Decoded {
  const OpGroup* group;
  const OpSlot* slot;
};

// From `group` down through its sub-groups to the slot that carries out `i`.
inline Decoded innermost(const OpGroup& group, Instruction i) {
  Decoded d{&group, &group[i]};
  while (d.slot->kind == SlotKind::kGroup) {
    d.group = d.slot->group;
    d.slot = &(*d.group)[i];
  }
  return d;
}

// The one path from a decode table to a handler: the group's table, its
// sub-groups' tables, then one call.
template <const OpGroup& kGroup>
inline void dispatch(Cpu& cpu, Instruction i, u32 pc) {
  innermost(kGroup, i).slot->handler(cpu, i, pc);
}

// The row of a sub-group in its parent's table (its handler, which dispatch
// walks past, dispatches into the sub-group's own table as well).
template <const OpGroup& kGroup>
consteval OpRow groupRow(u8 code, const char* mnemonic) {
  return {code, &dispatch<kGroup>, mnemonic, SlotKind::kGroup, &kGroup};
}

// Stops the run: `name`'s encoding `word` at `pc` is not implemented.
void stopUnimplemented(Cpu& cpu, u32 word, u32 pc, const char* name);

template <const char* kName>
void undefinedIn(Cpu& cpu, Instruction i, u32 pc) {
  stopUnimplemented(cpu, i.word, pc, kName);
}

// Not constexpr: calling it while building a table makes the table ill-formed.
void decodeTableError(const char* why);

// The steps of the rows' handlers, in row order.
template <const auto& kRows, std::size_t... kRow>
consteval std::array<Step, sizeof...(kRow)> stepsOf(std::index_sequence<kRow...>) {
  return {&stepThrough<kRows[kRow].handler>...};
}

// The group `kName` indexed by `key` with `size` slots: the rows `kRows`, and
// every other encoding undefined. With `undefined` given, the rows and that
// list must together cover every encoding exactly once.
template <const char* kName, const auto& kRows>
consteval OpGroup makeGroup(Field key, int size, std::initializer_list<u8> undefined = {}, bool complete = false) {
  const FieldBits bits = fieldBits(key);
  if (static_cast<u32>(size) != bits.mask + 1) decodeTableError("group size is not its field's range");
  OpGroup g{kName, key, size, {}, bits.shift, bits.mask};
  for (OpSlot& slot : g.slots) {
    slot = {&undefinedIn<kName>, nullptr, SlotKind::kUndefined, nullptr, &stepThrough<&undefinedIn<kName>>};
  }
  constexpr std::size_t kRowCount = std::size(kRows);
  const std::array<Step, kRowCount> steps = stepsOf<kRows>(std::make_index_sequence<kRowCount>{});
  std::array<bool, OpGroup::kMaxSlots> listed{};
  for (std::size_t k = 0; k < kRowCount; ++k) {
    const OpRow& row = kRows[k];
    if (row.code >= size) decodeTableError("row outside its group");
    if (listed[row.code]) decodeTableError("two rows for one encoding");
    listed[row.code] = true;
    g.slots[row.code] = {row.handler, row.mnemonic, row.kind, row.group, steps[k]};
  }
  for (u8 code : undefined) {
    if (code >= size || listed[code]) decodeTableError("undefined encoding listed twice or outside its group");
    listed[code] = true;
  }
  if (complete) {
    for (int code = 0; code < size; ++code) {
      if (!listed[code]) decodeTableError("encoding neither implemented nor listed as undefined");
    }
  }
  return g;
}

// The groups, outermost first.
extern const OpGroup kMainGroup;     // by op
extern const OpGroup kSpecialGroup;  // op 0, by funct
extern const OpGroup kRegimmGroup;   // op 1, by rt
extern const OpGroup kCop0Group;     // op 16, by rs
extern const OpGroup kCop0CoGroup;   // COP0 rs 16, by funct
extern const OpGroup kBc0Group;      // COP0 rs 8, by branch form
extern const OpGroup kCop1Group;     // op 17, by fmt
extern const OpGroup kBc1Group;      // COP1 fmt 8, by branch form
extern const OpGroup kCop1SGroup;    // COP1 fmt S, by funct
extern const OpGroup kCop1WGroup;    // COP1 fmt W, by funct
extern const OpGroup kCop2Group;     // op 18, by rs
extern const OpGroup kBc2Group;      // COP2 rs 8, by branch form
extern const OpGroup kMmiGroup;      // op 28, by funct
extern const OpGroup kMmi0Group;     // MMI funct 8, by sa
extern const OpGroup kMmi1Group;     // MMI funct 40, by sa
extern const OpGroup kMmi2Group;     // MMI funct 9, by sa
extern const OpGroup kMmi3Group;     // MMI funct 41, by sa
extern const OpGroup kPmfhlGroup;    // MMI funct 48, by sa
extern const OpGroup kPmthlGroup;    // MMI funct 49, by sa

// What the interpreter does with a word: dispatch's walk from the main table.
Decoded decode(u32 word);

}  // namespace r5900
