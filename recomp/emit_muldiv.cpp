// One row per multiply or divide, by funct in its group (SPECIAL or MMI): the
// HI/LO lane it uses, signedness and whether it adds to HI:LO. A multiply
// also writes LO to rd (nothing when rd is 0, but HI/LO still change).
#include "recomp/emit_muldiv.h"

#include "common/format.h"
#include "ee/r5900_types.h"
#include "recomp/instruction_text.h"
#include "recomp/row_table.h"

namespace recomp {
namespace {

using r5900::Instruction;

struct Row {
  u32 code;  // funct
  bool divide;
  int half;  // HI/LO lane: 1 for the MMI "1" forms
  bool isSigned;
  bool accumulate;
};

// SPECIAL (op 0), by funct.
constexpr Row kSpecialRows[] = {
    {r5900::special::kMult, false, 0, true, false},
    {r5900::special::kMultu, false, 0, false, false},
    {r5900::special::kDiv, true, 0, true, false},
    {r5900::special::kDivu, true, 0, false, false},
};

// MMI (op 28), by funct.
constexpr Row kMmiRows[] = {
    {r5900::mmiop::kMadd, false, 0, true, true},
    {r5900::mmiop::kMaddu, false, 0, false, true},
    {r5900::mmiop::kMult1, false, 1, true, false},
    {r5900::mmiop::kMultu1, false, 1, false, false},
    {r5900::mmiop::kDiv1, true, 1, true, false},
    {r5900::mmiop::kDivu1, true, 1, false, false},
    {r5900::mmiop::kMadd1, false, 1, true, true},
    {r5900::mmiop::kMaddu1, false, 1, false, true},
};

const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string emitMultiplyDivide(u32 word) {
  const Instruction i{word};
  const Row* r = nullptr;
  if (i.op() == r5900::op::kSpecial) r = findRow<Row>(kSpecialRows, i.funct());
  if (i.op() == r5900::op::kMmi) r = findRow<Row>(kMmiRows, i.funct());
  if (r == nullptr) return {};
  if (r->divide) {
    return text::format("rc::div(s, {}, {}, {}, {});", r->half, gprLowText(i.rs()), gprLowText(i.rt()),
                        boolText(r->isSigned));
  }
  const std::string call = text::format("rc::mult(s, {}, {}, {}, {}, {})", r->half, gprLowText(i.rs()),
                                        gprLowText(i.rt()), boolText(r->isSigned), boolText(r->accumulate));
  return i.rd() == 0 ? call + ";" : assignGpr(i.rd(), call);
}

}  // namespace recomp
