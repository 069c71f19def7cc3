// One row per instruction: the statement's format string, what fills its
// placeholders and where the result goes. The placeholders are filled in
// order; a row of an instruction that writes rt or rd gives an expression,
// which assignGpr turns into a statement (nothing for register 0).
#include "recomp/emit_instruction.h"

#include <array>
#include <string_view>

#include "common/format.h"
#include "ee/cpu_state.h"
#include "ee/r5900_types.h"
#include "recomp/emit_cop1.h"
#include "recomp/emit_mmi.h"
#include "recomp/emit_muldiv.h"
#include "recomp/emit_vu_macro.h"
#include "recomp/instruction_text.h"
#include "recomp/row_table.h"

namespace recomp {
namespace {

using r5900::Instruction;

enum class Operand : u8 {
  kRs64,          // RC_R(rs)
  kRt64,          // RC_R(rt)
  kRd64,          // RC_R(rd)
  kRs32,          // RC_W(rs)
  kRt32,          // RC_W(rt)
  kSa,            // the shift amount, 0 to 31
  kSa32,          // the shift amount plus 32
  kImm,           // the sign-extended immediate as a hexadecimal literal
  kSignedImm,     // the sign-extended immediate in decimal
  kUnsignedImm,   // the zero-extended immediate in decimal
  kUpperImm,      // the immediate shifted into the upper half, as a literal
  kAddress,       // (RC_W(rs) + immediate): the effective address, wrapping
  kRtNumber,      // rt and rd as plain numbers
  kRdNumber,
  kVf0Restore,    // after a quadword load into vf0: its fixed value again
};

enum class Form : u8 {
  kAssignRd,           // the text is an expression for rd
  kAssignRt,           // the text is an expression for rt
  kStatement,          // the text is the statement
  kStatementUnlessRt0, // the statement, nothing when rt is 0
  kStatementUnlessRd0, // the statement, nothing when rd is 0
  kNothing,            // no effect at all
};

struct Row {
  u8 code;
  Form form;
  std::string_view format;
  std::array<Operand, 3> operands{};
  int count = 0;  // operands used
};

constexpr Row row(u8 code, Form form, std::string_view format) { return {code, form, format, {}, 0}; }
constexpr Row row(u8 code, Form form, std::string_view format, Operand a) { return {code, form, format, {a}, 1}; }
constexpr Row row(u8 code, Form form, std::string_view format, Operand a, Operand b) {
  return {code, form, format, {a, b}, 2};
}
constexpr Row row(u8 code, Form form, std::string_view format, Operand a, Operand b, Operand c) {
  return {code, form, format, {a, b, c}, 3};
}

using enum Operand;
using enum Form;

// SPECIAL (op 0), by funct. MULT and DIV have rows of their own
// (emit_muldiv); MFSA, MTSA and the traps are left to the interpreter.
constexpr Row kSpecialRows[] = {
    row(r5900::special::kSll, kAssignRd, "rc::sx32({} << {})", kRt32, kSa),
    row(r5900::special::kSrl, kAssignRd, "rc::sx32({} >> {})", kRt32, kSa),
    row(r5900::special::kSra, kAssignRd, "rc::sx32(uint32_t(int32_t({}) >> {}))", kRt32, kSa),
    row(r5900::special::kSllv, kAssignRd, "rc::sx32({} << ({} & 31))", kRt32, kRs32),
    row(r5900::special::kSrlv, kAssignRd, "rc::sx32({} >> ({} & 31))", kRt32, kRs32),
    row(r5900::special::kSrav, kAssignRd, "rc::sx32(uint32_t(int32_t({}) >> ({} & 31)))", kRt32, kRs32),
    row(r5900::special::kMovz, kStatementUnlessRd0, "if ({} == 0) {} = {};", kRt64, kRd64, kRs64),
    row(r5900::special::kMovn, kStatementUnlessRd0, "if ({} != 0) {} = {};", kRt64, kRd64, kRs64),
    row(r5900::special::kSync, kNothing, ""),
    row(r5900::special::kMfhi, kAssignRd, "s.hi.ud[0]"),
    row(r5900::special::kMthi, kStatement, "s.hi.ud[0] = {};", kRs64),
    row(r5900::special::kMflo, kAssignRd, "s.lo.ud[0]"),
    row(r5900::special::kMtlo, kStatement, "s.lo.ud[0] = {};", kRs64),
    row(r5900::special::kDsllv, kAssignRd, "{} << ({} & 63)", kRt64, kRs32),
    row(r5900::special::kDsrlv, kAssignRd, "{} >> ({} & 63)", kRt64, kRs32),
    row(r5900::special::kDsrav, kAssignRd, "uint64_t(int64_t({}) >> ({} & 63))", kRt64, kRs32),
    // Overflow wraps and traps nothing: ADD and SUB are ADDU and SUBU.
    row(r5900::special::kAdd, kAssignRd, "rc::sx32({} + {})", kRs32, kRt32),
    row(r5900::special::kAddu, kAssignRd, "rc::sx32({} + {})", kRs32, kRt32),
    row(r5900::special::kSub, kAssignRd, "rc::sx32({} - {})", kRs32, kRt32),
    row(r5900::special::kSubu, kAssignRd, "rc::sx32({} - {})", kRs32, kRt32),
    row(r5900::special::kAnd, kAssignRd, "{} & {}", kRs64, kRt64),
    row(r5900::special::kOr, kAssignRd, "{} | {}", kRs64, kRt64),
    row(r5900::special::kXor, kAssignRd, "{} ^ {}", kRs64, kRt64),
    row(r5900::special::kNor, kAssignRd, "~({} | {})", kRs64, kRt64),
    row(r5900::special::kSlt, kAssignRd, "uint64_t(int64_t({}) < int64_t({}))", kRs64, kRt64),
    row(r5900::special::kSltu, kAssignRd, "uint64_t({} < {})", kRs64, kRt64),
    row(r5900::special::kDadd, kAssignRd, "{} + {}", kRs64, kRt64),
    row(r5900::special::kDaddu, kAssignRd, "{} + {}", kRs64, kRt64),
    row(r5900::special::kDsub, kAssignRd, "{} - {}", kRs64, kRt64),
    row(r5900::special::kDsubu, kAssignRd, "{} - {}", kRs64, kRt64),
    row(r5900::special::kDsll, kAssignRd, "{} << {}", kRt64, kSa),
    row(r5900::special::kDsrl, kAssignRd, "{} >> {}", kRt64, kSa),
    row(r5900::special::kDsra, kAssignRd, "uint64_t(int64_t({}) >> {})", kRt64, kSa),
    row(r5900::special::kDsll32, kAssignRd, "{} << {}", kRt64, kSa32),
    row(r5900::special::kDsrl32, kAssignRd, "{} >> {}", kRt64, kSa32),
    row(r5900::special::kDsra32, kAssignRd, "uint64_t(int64_t({}) >> {})", kRt64, kSa32),
};

// The main opcodes, by op: immediate arithmetic, loads and stores. The
// unaligned loads and stores are left to the interpreter.
constexpr Row kMainRows[] = {
    row(r5900::op::kAddi, kAssignRt, "rc::sx32({} + {})", kRs32, kImm),
    row(r5900::op::kAddiu, kAssignRt, "rc::sx32({} + {})", kRs32, kImm),
    row(r5900::op::kSlti, kAssignRt, "uint64_t(int64_t({}) < {}ll)", kRs64, kSignedImm),
    row(r5900::op::kSltiu, kAssignRt, "uint64_t({} < uint64_t({}ll))", kRs64, kSignedImm),
    row(r5900::op::kAndi, kAssignRt, "{} & {}", kRs64, kUnsignedImm),
    row(r5900::op::kOri, kAssignRt, "{} | {}", kRs64, kUnsignedImm),
    row(r5900::op::kXori, kAssignRt, "{} ^ {}", kRs64, kUnsignedImm),
    row(r5900::op::kLui, kAssignRt, "rc::sx32({})", kUpperImm),
    row(r5900::op::kDaddi, kAssignRt, "{} + uint64_t({}ll)", kRs64, kSignedImm),
    row(r5900::op::kDaddiu, kAssignRt, "{} + uint64_t({}ll)", kRs64, kSignedImm),
    row(r5900::op::kLb, kAssignRt, "uint64_t(int64_t(m.read<int8_t>({})))", kAddress),
    row(r5900::op::kLh, kAssignRt, "uint64_t(int64_t(m.read<int16_t>({})))", kAddress),
    row(r5900::op::kLw, kAssignRt, "rc::sx32(m.read<uint32_t>({}))", kAddress),
    row(r5900::op::kLbu, kAssignRt, "m.read<uint8_t>({})", kAddress),
    row(r5900::op::kLhu, kAssignRt, "m.read<uint16_t>({})", kAddress),
    row(r5900::op::kLwu, kAssignRt, "m.read<uint32_t>({})", kAddress),
    row(r5900::op::kLd, kAssignRt, "m.read<uint64_t>({})", kAddress),
    // The quadword forms clear the low four address bits.
    row(r5900::op::kLq, kStatementUnlessRt0, "m.read128({} & ~15u, &s.gpr[{}]);", kAddress, kRtNumber),
    row(r5900::op::kSb, kStatement, "m.write<uint8_t>({}, uint8_t({}));", kAddress, kRt64),
    row(r5900::op::kSh, kStatement, "m.write<uint16_t>({}, uint16_t({}));", kAddress, kRt64),
    row(r5900::op::kSw, kStatement, "m.write<uint32_t>({}, {});", kAddress, kRt32),
    row(r5900::op::kSd, kStatement, "m.write<uint64_t>({}, {});", kAddress, kRt64),
    row(r5900::op::kSq, kStatement, "m.write128({} & ~15u, &s.gpr[{}]);", kAddress, kRtNumber),
    row(r5900::op::kLwc1, kStatement, "s.fpr[{}] = std::bit_cast<float>(m.read<uint32_t>({}));", kRtNumber, kAddress),
    row(r5900::op::kSwc1, kStatement, "m.write<uint32_t>({}, std::bit_cast<uint32_t>(s.fpr[{}]));", kAddress,
        kRtNumber),
    row(r5900::op::kLqc2, kStatement, "m.read128({} & ~15u, &s.vf[{}]);{}", kAddress, kRtNumber, kVf0Restore),
    row(r5900::op::kSqc2, kStatement, "m.write128({} & ~15u, &s.vf[{}]);", kAddress, kRtNumber),
    row(r5900::op::kCache, kNothing, ""),
    row(r5900::op::kPref, kNothing, ""),
};

// COP2 (op 18) register transfers, by rs; the interlock bit is ignored.
constexpr Row kCop2Rows[] = {
    row(r5900::cop2::kQmf, kStatementUnlessRt0, "s.gpr[{}] = s.vf[{}];", kRtNumber, kRdNumber),
    row(r5900::cop2::kCf, kAssignRt, "rc::sx32(s.vi[{}])", kRdNumber),
    row(r5900::cop2::kQmt, kStatementUnlessRd0, "s.vf[{}] = s.gpr[{}];", kRdNumber, kRtNumber),
    row(r5900::cop2::kCt, kStatementUnlessRd0, "s.vi[{}] = {};", kRdNumber, kRt32),
};

std::string operandText(Operand operand, Instruction i) {
  switch (operand) {
    case kRs64: return gprText(i.rs());
    case kRt64: return gprText(i.rt());
    case kRd64: return gprText(i.rd());
    case kRs32: return gprLowText(i.rs());
    case kRt32: return gprLowText(i.rt());
    case kSa: return text::format("{}", i.sa());
    case kSa32: return text::format("{}", i.sa() + 32);
    case kImm: return hexLiteral(static_cast<u32>(i.imm()));
    case kSignedImm: return text::format("{}", i.imm());
    case kUnsignedImm: return text::format("{}", i.uimm());
    case kUpperImm: return hexLiteral(i.uimm() << 16);
    case kAddress: return text::format("({} + {})", gprLowText(i.rs()), hexLiteral(static_cast<u32>(i.imm())));
    case kRtNumber: return text::format("{}", i.rt());
    case kRdNumber: return text::format("{}", i.rd());
    // The braces value-initialise the register: vf0 reads (0, 0, 0, 1.0) whatever is loaded.
    case kVf0Restore: return i.rt() == 0 ? " s.vf[0] = {}; s.vf[0].f[3] = 1.0f;" : "";
  }
  return {};
}

std::string rowText(const Row& r, Instruction i) {
  switch (r.form) {
    case kNothing: return {};
    case kStatementUnlessRt0:
      if (i.rt() == 0) return {};
      break;
    case kStatementUnlessRd0:
      if (i.rd() == 0) return {};
      break;
    default: break;
  }
  std::array<std::string, 3> args;
  for (int k = 0; k < r.count; ++k) args[k] = operandText(r.operands[k], i);
  const std::string textOut = text::vformat(r.format, text::make_format_args(args[0], args[1], args[2]));
  switch (r.form) {
    case kAssignRd: return assignGpr(i.rd(), textOut);
    case kAssignRt: return assignGpr(i.rt(), textOut);
    default: return textOut;
  }
}

// MFC0: Count is the instruction counter. The text has already counted this
// instruction in n, which the interpreter counts only after it.
std::string moveFromCop0(Instruction i) {
  if (i.rd() == CpuState::kCop0Count) return assignGpr(i.rt(), "rc::sx32(uint32_t(c.executed + n - 1))");
  return assignGpr(i.rt(), text::format("rc::sx32(s.cop0[{}])", i.rd()));
}

}  // namespace

std::string emitInstruction(u32 word, u32 pc) {
  const Instruction i{word};
  const Row* r = nullptr;
  std::string handedOn;  // the translation of another part of the generator
  switch (i.op()) {
    case r5900::op::kSpecial:
      r = findRow<Row>(kSpecialRows, i.funct());
      if (r == nullptr) handedOn = emitMultiplyDivide(word);
      break;
    case r5900::op::kCop0:
      if (i.rs() == r5900::cop0::kMf) return moveFromCop0(i);
      break;
    // With the CO bit: a VU0 macro operation.
    case r5900::op::kCop2:
      if (i.cop2Macro()) {
        handedOn = emitVuMacro(word);
      } else {
        r = findRow<Row>(kCop2Rows, i.rs());
      }
      break;
    case r5900::op::kMmi:
      handedOn = emitMmi(word);
      if (handedOn.empty()) handedOn = emitMultiplyDivide(word);
      break;
    case r5900::op::kCop1: handedOn = emitCop1(word); break;
    default: r = findRow<Row>(kMainRows, i.op()); break;
  }
  if (r != nullptr) return rowText(*r, i);
  if (!handedOn.empty()) return handedOn;
  return text::format("rc::interp(c, {}, {});", hexLiteral(word), hexLiteral(pc));
}

}  // namespace recomp
