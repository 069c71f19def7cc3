// The R3000 decode tables: one constexpr row per instruction, expanded at
// compile time into directly indexed tables; a duplicate row or a row
// outside its table does not compile. Every slot without a row faults.
#include <array>
#include <cstddef>
#include <utility>

#include "common/format.h"
#include "iop/r3000.h"
#include "iop/r3000_ops.h"
#include "iop/r3000_step.h"

namespace r3000 {

namespace {

// Not constexpr: reaching it while a table is built makes the table ill-formed.
void tableError(const char*) {}

// The steps of the rows' handlers, in row order.
template <const auto& kRows, std::size_t... kRow>
consteval std::array<Step, sizeof...(kRow)> stepsOf(std::index_sequence<kRow...>) {
  // Each row's handler becomes a template argument of stepThrough, so the pack expands to one step
  // per row in the same order as kRows; placeSteps relies on that order when it pairs rowSteps[k]
  // with kRows[k].code.
  return {&stepThrough<kRows[kRow].handler>...};
}

// The steps of a table's rows at `first` + code, every other slot `undefined`.
template <const auto& kRows>
consteval void placeSteps(std::array<Step, kStepSlots>& steps, int first, Step undefined) {
  constexpr std::size_t kCount = std::size(kRows);
  const std::array<Step, kCount> rowSteps = stepsOf<kRows>(std::make_index_sequence<kCount>{});
  // Every one of the table's Table::kSlots slots starting at `first` gets the fallback step first,
  // so a code that no row claims dispatches to the undefined handler; the next loop overwrites
  // only the claimed slots.
  for (int code = 0; code < Table::kSlots; ++code) steps[first + code] = undefined;
  for (std::size_t k = 0; k < kCount; ++k) steps[first + kRows[k].code] = rowSteps[k];
}

template <const auto& kRows>
consteval Table makeTable(Handler undefined) {
  Table t{};
  for (int code = 0; code < Table::kSlots; ++code) {
    // A null mnemonic marks a slot that no row has claimed yet, and the duplicate check below
    // depends on that marker.
    t.handlers[code] = undefined;
    t.mnemonics[code] = nullptr;
  }
  for (const Row& row : kRows) {
    // makeTable is consteval and tableError is not constexpr, so reaching either call during
    // evaluation makes the table's initializer ill-formed: a row whose code is kSlots or more, or
    // a second row with the same code, stops the build.
    if (row.code >= Table::kSlots) tableError("row outside its table");
    if (t.mnemonics[row.code] != nullptr) tableError("two rows for one encoding");
    t.handlers[row.code] = row.handler;
    t.mnemonics[row.code] = row.mnemonic;
  }
  return t;
}

// The main table's SPECIAL row forwards to the second table, indexed by the funct field; a funct
// with no row reaches undefinedSpecial.
void dispatchSpecial(IopKernel& k, Instruction i, u32 a) { kSpecialTable.handlers[i.funct()](k, i, a); }

// A string literal cannot be a template argument, so trap's texts are named constexpr arrays with
// static storage.
constexpr char kSyscall[] = "syscall";
constexpr char kBreak[] = "break";

// Rows are keyed by the primary opcode field. addi and addiu share one handler, as do add/addu and
// sub/subu below, so each pair behaves alike here.
constexpr Row kMainRows[] = {
    {op::kSpecial, &dispatchSpecial, "special"},
    {op::kRegimm, &regimm, "regimm"},
    {op::kJ, &jump<false>, "j"},
    {op::kJal, &jump<true>, "jal"},
    {op::kBeq, &branch<Compare::kEqual>, "beq"},
    {op::kBne, &branch<Compare::kNotEqual>, "bne"},
    {op::kBlez, &branch<Compare::kLessOrEqualZero>, "blez"},
    {op::kBgtz, &branch<Compare::kGreaterThanZero>, "bgtz"},
    {op::kAddi, &aluImmediate<Alu::kAdd>, "addi"},
    {op::kAddiu, &aluImmediate<Alu::kAdd>, "addiu"},
    {op::kSlti, &aluImmediate<Alu::kSlt>, "slti"},
    {op::kSltiu, &aluImmediate<Alu::kSltu>, "sltiu"},
    {op::kAndi, &aluImmediate<Alu::kAnd>, "andi"},
    {op::kOri, &aluImmediate<Alu::kOr>, "ori"},
    {op::kXori, &aluImmediate<Alu::kXor>, "xori"},
    {op::kLui, &lui, "lui"},
    {op::kCop0, &cop0, "cop0"},
    {op::kLb, &load<s8>, "lb"},
    {op::kLh, &load<s16>, "lh"},
    {op::kLwl, &loadPartial<&r5900::mergeLwl>, "lwl"},
    {op::kLw, &load<u32>, "lw"},
    {op::kLbu, &load<u8>, "lbu"},
    {op::kLhu, &load<u16>, "lhu"},
    {op::kLwr, &loadPartial<&r5900::mergeLwr>, "lwr"},
    {op::kSb, &store<u8>, "sb"},
    {op::kSh, &store<u16>, "sh"},
    {op::kSwl, &storePartial<&r5900::mergeSwl>, "swl"},
    {op::kSw, &store<u32>, "sw"},
    {op::kSwr, &storePartial<&r5900::mergeSwr>, "swr"},
};

// Rows are keyed by the funct field of SPECIAL words. The shift bool is true for the variable
// forms (sllv, srlv, srav). The multiply and divide bool is true for the rows named mult and div,
// and false for multu and divu.
constexpr Row kSpecialRows[] = {
    {special::kSll, &shift<Shift::kLeft, false>, "sll"},
    {special::kSrl, &shift<Shift::kRightLogical, false>, "srl"},
    {special::kSra, &shift<Shift::kRightArithmetic, false>, "sra"},
    {special::kSllv, &shift<Shift::kLeft, true>, "sllv"},
    {special::kSrlv, &shift<Shift::kRightLogical, true>, "srlv"},
    {special::kSrav, &shift<Shift::kRightArithmetic, true>, "srav"},
    {special::kJr, &jumpRegister<false>, "jr"},
    {special::kJalr, &jumpRegister<true>, "jalr"},
    {special::kSyscall, &trap<kSyscall>, "syscall"},
    {special::kBreak, &trap<kBreak>, "break"},
    {special::kMfhi, &mfhi, "mfhi"},
    {special::kMthi, &mthi, "mthi"},
    {special::kMflo, &mflo, "mflo"},
    {special::kMtlo, &mtlo, "mtlo"},
    {special::kMult, &multiply<true>, "mult"},
    {special::kMultu, &multiply<false>, "multu"},
    {special::kDiv, &divide<true>, "div"},
    {special::kDivu, &divide<false>, "divu"},
    {special::kAdd, &aluRegister<Alu::kAdd>, "add"},
    {special::kAddu, &aluRegister<Alu::kAdd>, "addu"},
    {special::kSub, &aluRegister<Alu::kSub>, "sub"},
    {special::kSubu, &aluRegister<Alu::kSub>, "subu"},
    {special::kAnd, &aluRegister<Alu::kAnd>, "and"},
    {special::kOr, &aluRegister<Alu::kOr>, "or"},
    {special::kXor, &aluRegister<Alu::kXor>, "xor"},
    {special::kNor, &aluRegister<Alu::kNor>, "nor"},
    {special::kSlt, &aluRegister<Alu::kSlt>, "slt"},
    {special::kSltu, &aluRegister<Alu::kSltu>, "sltu"},
};

}  // namespace

// The fault is recorded only while k.error is empty, so the first error message is kept and later
// undefined words do not overwrite it.
void undefinedOpcode(IopKernel& k, Instruction i, u32 a) {
  if (k.error.empty()) k.fault(text::format("IOP opcode 0x{:08X} at 0x{:08X}", i.word, a));
}

void undefinedSpecial(IopKernel& k, Instruction i, u32 a) {
  if (k.error.empty()) k.fault(text::format("IOP SPECIAL 0x{:08X} at 0x{:08X}", i.word, a));
}

// constinit requires these tables to be complete at compile time, so every tableError check above
// runs during the build.
constinit const Table kMainTable = makeTable<kMainRows>(&undefinedOpcode);
constinit const Table kSpecialTable = makeTable<kSpecialRows>(&undefinedSpecial);

namespace {

consteval std::array<Step, kStepSlots> makeSteps() {
  std::array<Step, kStepSlots> steps{};
  // Main rows fill steps 0 to kSlots-1 and SPECIAL rows the next kSlots, so a SPECIAL word with
  // funct f has its step at Table::kSlots + f.
  placeSteps<kMainRows>(steps, 0, &stepThrough<&undefinedOpcode>);
  placeSteps<kSpecialRows>(steps, Table::kSlots, &stepThrough<&undefinedSpecial>);
  return steps;
}

}  // namespace

constinit const std::array<Step, kStepSlots> kSteps = makeSteps();

// SPECIAL words are looked up by funct in the second table and all other words by op. An encoding
// without a row returns nullptr, because makeTable leaves unclaimed mnemonics null.
const char* mnemonic(u32 word) {
  const Instruction i{word};
  return i.op() == op::kSpecial ? kSpecialTable.mnemonics[i.funct()] : kMainTable.mnemonics[i.op()];
}

}  // namespace r3000
