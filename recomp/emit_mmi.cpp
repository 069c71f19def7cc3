// One row per translated multimedia operation: the intrinsic it becomes (or
// the format of its expression) and the operands in the order the intrinsic
// takes them. The interleaving operations put rt in the even positions, so
// rt comes first for the unpacks; rc::pack16, rc::pack8 and rc::qfsrv take
// rs first. Everything without a row (multiplies, divides, HI1/LO1, the
// variable shifts, absolute values, word saturation, PLZCW, PEXT5/PPAC5 and
// the other reorderings) is left to the interpreter.
#include "recomp/emit_mmi.h"

#include <array>
#include <string_view>

#include "common/format.h"
#include "ee/r5900_types.h"
#include "recomp/instruction_text.h"
#include "recomp/row_table.h"

namespace recomp {
namespace {

using r5900::Instruction;

enum class Operand : u8 {
  kRs,         // rc::ld(s, rs): the whole register as an __m128i
  kRt,         // rc::ld(s, rt)
  kRsNumber,   // rs as a plain number
  kHalfShift,  // sa & 15: the halfword shifts use the low four bits
  kWordShift,  // sa
};

enum class Form : u8 {
  kCall,        // callText(text, first operand, second operand), into rd
  kExpression,  // text is the format of the expression, into rd
  kStatement,   // text is the format of the whole statement; rd plays no part
};

struct Row {
  u8 code;
  Form form;
  std::string_view text;
  std::array<Operand, 2> operands{};
  int count = 0;
};

using enum Operand;
using enum Form;

constexpr Row call(u8 code, std::string_view name, Operand a, Operand b) { return {code, kCall, name, {a, b}, 2}; }
constexpr Row expression(u8 code, std::string_view format) { return {code, kExpression, format, {}, 0}; }
constexpr Row expression(u8 code, std::string_view format, Operand a, Operand b) {
  return {code, kExpression, format, {a, b}, 2};
}

// MMI0 (funct 8), by sa.
constexpr Row kMmi0Rows[] = {
    call(r5900::mmi0::kPaddw, "_mm_add_epi32", kRs, kRt),
    call(r5900::mmi0::kPsubw, "_mm_sub_epi32", kRs, kRt),
    call(r5900::mmi0::kPcgtw, "_mm_cmpgt_epi32", kRs, kRt),
    call(r5900::mmi0::kPmaxw, "_mm_max_epi32", kRs, kRt),
    call(r5900::mmi0::kPaddh, "_mm_add_epi16", kRs, kRt),
    call(r5900::mmi0::kPsubh, "_mm_sub_epi16", kRs, kRt),
    call(r5900::mmi0::kPcgth, "_mm_cmpgt_epi16", kRs, kRt),
    call(r5900::mmi0::kPmaxh, "_mm_max_epi16", kRs, kRt),
    call(r5900::mmi0::kPaddb, "_mm_add_epi8", kRs, kRt),
    call(r5900::mmi0::kPsubb, "_mm_sub_epi8", kRs, kRt),
    call(r5900::mmi0::kPcgtb, "_mm_cmpgt_epi8", kRs, kRt),
    call(r5900::mmi0::kPextlw, "_mm_unpacklo_epi32", kRt, kRs),
    // The even words of rt low, those of rs high.
    expression(r5900::mmi0::kPpacw,
               "_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps({}), _mm_castsi128_ps({}), 0x88))", kRt, kRs),
    call(r5900::mmi0::kPaddsh, "_mm_adds_epi16", kRs, kRt),
    call(r5900::mmi0::kPsubsh, "_mm_subs_epi16", kRs, kRt),
    call(r5900::mmi0::kPextlh, "_mm_unpacklo_epi16", kRt, kRs),
    call(r5900::mmi0::kPpach, "rc::pack16", kRs, kRt),
    call(r5900::mmi0::kPaddsb, "_mm_adds_epi8", kRs, kRt),
    call(r5900::mmi0::kPsubsb, "_mm_subs_epi8", kRs, kRt),
    call(r5900::mmi0::kPextlb, "_mm_unpacklo_epi8", kRt, kRs),
    call(r5900::mmi0::kPpacb, "rc::pack8", kRs, kRt),
};

// MMI1 (funct 40), by sa.
constexpr Row kMmi1Rows[] = {
    call(r5900::mmi1::kPceqw, "_mm_cmpeq_epi32", kRs, kRt),
    call(r5900::mmi1::kPminw, "_mm_min_epi32", kRs, kRt),
    call(r5900::mmi1::kPceqh, "_mm_cmpeq_epi16", kRs, kRt),
    call(r5900::mmi1::kPminh, "_mm_min_epi16", kRs, kRt),
    call(r5900::mmi1::kPceqb, "_mm_cmpeq_epi8", kRs, kRt),
    call(r5900::mmi1::kPextuw, "_mm_unpackhi_epi32", kRt, kRs),
    call(r5900::mmi1::kPadduh, "_mm_adds_epu16", kRs, kRt),
    call(r5900::mmi1::kPsubuh, "_mm_subs_epu16", kRs, kRt),
    call(r5900::mmi1::kPextuh, "_mm_unpackhi_epi16", kRt, kRs),
    call(r5900::mmi1::kPaddub, "_mm_adds_epu8", kRs, kRt),
    call(r5900::mmi1::kPsubub, "_mm_subs_epu8", kRs, kRt),
    call(r5900::mmi1::kPextub, "_mm_unpackhi_epi8", kRt, kRs),
    expression(r5900::mmi1::kQfsrv, "rc::qfsrv(s, {}, {})", kRs, kRt),
};

// MMI2 (funct 9), by sa.
constexpr Row kMmi2Rows[] = {
    expression(r5900::mmi2::kPmfhi, "_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.hi))"),
    expression(r5900::mmi2::kPmflo, "_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.lo))"),
    // The low halfwords of rt interleaved with the high halfwords of rs.
    expression(r5900::mmi2::kPinth, "_mm_unpacklo_epi16({}, _mm_srli_si128({}, 8))", kRt, kRs),
    call(r5900::mmi2::kPcpyld, "_mm_unpacklo_epi64", kRt, kRs),
    call(r5900::mmi2::kPand, "_mm_and_si128", kRs, kRt),
    call(r5900::mmi2::kPxor, "_mm_xor_si128", kRs, kRt),
};

// MMI3 (funct 41), by sa. PMTHI and PMTLO write all 128 bits of HI and LO.
constexpr Row kMmi3Rows[] = {
    {r5900::mmi3::kPmthi, kStatement, "s.hi = s.gpr[{}];", {kRsNumber}, 1},
    {r5900::mmi3::kPmtlo, kStatement, "s.lo = s.gpr[{}];", {kRsNumber}, 1},
    call(r5900::mmi3::kPcpyud, "_mm_unpackhi_epi64", kRs, kRt),
    call(r5900::mmi3::kPor, "_mm_or_si128", kRs, kRt),
    expression(r5900::mmi3::kPnor, "_mm_xor_si128(_mm_or_si128({}, {}), _mm_set1_epi32(-1))", kRs, kRt),
};

// The shifts by a constant (funct).
constexpr Row kShiftRows[] = {
    call(r5900::mmiop::kPsllh, "_mm_slli_epi16", kRt, kHalfShift),
    call(r5900::mmiop::kPsrlh, "_mm_srli_epi16", kRt, kHalfShift),
    call(r5900::mmiop::kPsrah, "_mm_srai_epi16", kRt, kHalfShift),
    call(r5900::mmiop::kPsllw, "_mm_slli_epi32", kRt, kWordShift),
    call(r5900::mmiop::kPsrlw, "_mm_srli_epi32", kRt, kWordShift),
    call(r5900::mmiop::kPsraw, "_mm_srai_epi32", kRt, kWordShift),
};

constexpr u32 kHalfShiftMask = 15;

const Row* rowOf(Instruction i) {
  switch (i.funct()) {
    case r5900::mmiop::kMmi0: return findRow<Row>(kMmi0Rows, i.sa());
    case r5900::mmiop::kMmi1: return findRow<Row>(kMmi1Rows, i.sa());
    case r5900::mmiop::kMmi2: return findRow<Row>(kMmi2Rows, i.sa());
    case r5900::mmiop::kMmi3: return findRow<Row>(kMmi3Rows, i.sa());
    default: return findRow<Row>(kShiftRows, i.funct());
  }
}

std::string operandText(Operand operand, Instruction i) {
  switch (operand) {
    case kRs: return text::format("rc::ld(s, {})", i.rs());
    case kRt: return text::format("rc::ld(s, {})", i.rt());
    case kRsNumber: return text::format("{}", i.rs());
    case kHalfShift: return text::format("{}", i.sa() & kHalfShiftMask);
    case kWordShift: return text::format("{}", i.sa());
  }
  return {};
}

}  // namespace

std::string emitMmi(u32 word) {
  const Instruction i{word};
  const Row* r = rowOf(i);
  if (r == nullptr) return {};
  // A result for register 0 is not even computed.
  if (r->form != kStatement && i.rd() == 0) return ";";
  std::array<std::string, 2> args;
  for (int k = 0; k < r->count; ++k) args[k] = operandText(r->operands[k], i);
  if (r->form == kCall) return text::format("rc::st(s, {}, {});", i.rd(), callText(r->text, args[0], args[1]));
  const std::string textOut = text::vformat(r->text, text::make_format_args(args[0], args[1]));
  if (r->form == kStatement) return textOut;
  return text::format("rc::st(s, {}, {});", i.rd(), textOut);
}

}  // namespace recomp
