// COP1 (op 17): the single-precision FPU. The arithmetic is fpu:: (shared
// with generated code); here are the register moves, the condition branches
// and the decode tables of the S and W formats.
#include <bit>

#include "ee/cpu_ops.h"
#include "ee/r5900_fpu.h"

namespace r5900 {
namespace {

// Only two control registers are known by their fs number: CFC1 reads FCR31 or the constant
// fpu::kFcr0 and reads any other number as 0, and CTC1 writes FCR31 alone.
constexpr u32 kFcr0 = 0;
constexpr u32 kFcr31 = 31;

// fd returns a reference so that handlers assign straight into the register file; fs and ft return
// copies of the operands.
float& fd(Cpu& c, Instruction i) { return c.s.fpr[i.fd()]; }
float fs(const Cpu& c, Instruction i) { return c.s.fpr[i.fs()]; }
float ft(const Cpu& c, Instruction i) { return c.s.fpr[i.ft()]; }

void mfc1(Cpu& c, Instruction i, u32) { gpr(c, i.rt()) = sext32(std::bit_cast<u32>(fs(c, i))); }
void mtc1(Cpu& c, Instruction i, u32) { c.s.fpr[i.fs()] = std::bit_cast<float>(gpr32(c, i.rt())); }

// value starts at 0, so reading a control register other than FCR0 or FCR31 yields zero rather
// than stale data.
void cfc1(Cpu& c, Instruction i, u32) {
  u32 value = 0;
  if (i.fs() == kFcr31) value = c.s.fcr31;
  if (i.fs() == kFcr0) value = fpu::kFcr0;
  gpr(c, i.rt()) = sext32(value);
}

// A write to any control register other than FCR31 is dropped, so FCR0 stays the constant that
// cfc1 reports.
void ctc1(Cpu& c, Instruction i, u32) {
  if (i.fs() == kFcr31) c.s.fcr31 = gpr32(c, i.rt());
}

// The condition is the fcr31 bit that the C.cond.S compares set. coprocessorBranch chooses BC1F,
// BC1T or a likely form from the instruction itself.
void bc1(Cpu& c, Instruction i, u32 pc) { coprocessorBranch(c, i, pc, (c.s.fcr31 & fpu::kConditionBit) != 0); }

// fd = op(fs, ft), and the accumulator forms acc = op(fs, ft).
template <float (*kOp)(float, float)>
void binary(Cpu& c, Instruction i, u32) { fd(c, i) = kOp(fs(c, i), ft(c, i)); }
// The accumulator forms write acc and leave every fd untouched.
template <float (*kOp)(float, float)>
void toAcc(Cpu& c, Instruction i, u32) { c.s.acc = kOp(fs(c, i), ft(c, i)); }
// fd = op(acc, fs, ft), and acc = op(acc, fs, ft).
template <float (*kOp)(float, float, float)>
void fromAcc(Cpu& c, Instruction i, u32) { fd(c, i) = kOp(c.s.acc, fs(c, i), ft(c, i)); }
// acc is read as an operand and then overwritten, so MADDA and MSUBA chain across instructions.
template <float (*kOp)(float, float, float)>
void accToAcc(Cpu& c, Instruction i, u32) { c.s.acc = kOp(c.s.acc, fs(c, i), ft(c, i)); }

// SQRT.S takes its operand from ft, while ABS, MOV and NEG take theirs from fs.
void sqrt(Cpu& c, Instruction i, u32) { fd(c, i) = fpu::sqrt(ft(c, i)); }
void abs(Cpu& c, Instruction i, u32) { fd(c, i) = fpu::abs(fs(c, i)); }
void mov(Cpu& c, Instruction i, u32) { fd(c, i) = fs(c, i); }
void neg(Cpu& c, Instruction i, u32) { fd(c, i) = fpu::neg(fs(c, i)); }
// The converted integer's bits are stored unchanged in the float register, so MFC1 or SWC1 later
// sees the integer pattern.
void cvtw(Cpu& c, Instruction i, u32) { fd(c, i) = std::bit_cast<float>(fpu::toInt(fs(c, i))); }
// The reverse of cvtw: fs's bits are read as an integer and converted.
void cvts(Cpu& c, Instruction i, u32) { fd(c, i) = fpu::fromInt(std::bit_cast<u32>(fs(c, i))); }

// The compares are ordered: with a NaN operand the condition is false.
enum class Compare { kFalse, kEq, kLt, kLe };
template <Compare kCompare>
void compare(Cpu& c, Instruction i, u32) {
  const float a = fs(c, i);
  const float b = ft(c, i);
  bool condition = false;
  if constexpr (kCompare == Compare::kEq) condition = a == b;
  if constexpr (kCompare == Compare::kLt) condition = a < b;
  if constexpr (kCompare == Compare::kLe) condition = a <= b;
  c.s.fcr31 = fpu::withCondition(c.s.fcr31, condition);
}

constexpr char kName[] = "COP1";

constexpr OpRow kBcRows[] = {
    {bc::kFalse, bc1, "BC1F"},
    {bc::kTrue, bc1, "BC1T"},
    {bc::kFalseLikely, bc1, "BC1FL"},
    {bc::kTrueLikely, bc1, "BC1TL"},
};

// RSQRT.S is a binary operation here, with fd = rsqrt(fs, ft).
constexpr OpRow kSRows[] = {
    {cop1s::kAdd, binary<fpu::add>, "ADD.S"},
    {cop1s::kSub, binary<fpu::sub>, "SUB.S"},
    {cop1s::kMul, binary<fpu::mul>, "MUL.S"},
    {cop1s::kDiv, binary<fpu::div>, "DIV.S"},
    {cop1s::kSqrt, sqrt, "SQRT.S"},
    {cop1s::kAbs, abs, "ABS.S"},
    {cop1s::kMov, mov, "MOV.S"},
    {cop1s::kNeg, neg, "NEG.S"},
    {cop1s::kRsqrt, binary<fpu::rsqrt>, "RSQRT.S"},
    {cop1s::kAdda, toAcc<fpu::add>, "ADDA.S"},
    {cop1s::kSuba, toAcc<fpu::sub>, "SUBA.S"},
    {cop1s::kMula, toAcc<fpu::mul>, "MULA.S"},
    {cop1s::kMadd, fromAcc<fpu::madd>, "MADD.S"},
    {cop1s::kMsub, fromAcc<fpu::msub>, "MSUB.S"},
    {cop1s::kMadda, accToAcc<fpu::madd>, "MADDA.S"},
    {cop1s::kMsuba, accToAcc<fpu::msub>, "MSUBA.S"},
    {cop1s::kCvtW, cvtw, "CVT.W.S"},
    {cop1s::kMax, binary<fpu::max>, "MAX.S"},
    {cop1s::kMin, binary<fpu::min>, "MIN.S"},
    {cop1s::kCf, compare<Compare::kFalse>, "C.F.S"},
    {cop1s::kCeq, compare<Compare::kEq>, "C.EQ.S"},
    {cop1s::kClt, compare<Compare::kLt>, "C.LT.S"},
    {cop1s::kCle, compare<Compare::kLe>, "C.LE.S"},
};

constexpr OpRow kWRows[] = {
    {cop1w::kCvtS, cvts, "CVT.S.W"},
};

// This table is indexed by the rs field. The BC, S and W values lead through groupRow into the
// sub-tables defined below.
constexpr OpRow kRows[] = {
    {cop1::kMf, mfc1, "MFC1"},
    {cop1::kCf, cfc1, "CFC1"},
    {cop1::kMt, mtc1, "MTC1"},
    {cop1::kCt, ctc1, "CTC1"},
    groupRow<kBc1Group>(cop1::kBc, "BC1"),
    groupRow<kCop1SGroup>(cop1::kS, "S"),
    groupRow<kCop1WGroup>(cop1::kW, "W"),
};

}  // namespace

// Each sub-table is sized to its selecting field: 4 branch forms, 64 functs for S and W, and 32 rs
// values for the top table.
constexpr OpGroup kBc1Group = makeGroup<kName, kBcRows>(Field::kBranchForm, 4);
constexpr OpGroup kCop1SGroup = makeGroup<kName, kSRows>(Field::kFunct, 64);
constexpr OpGroup kCop1WGroup = makeGroup<kName, kWRows>(Field::kFunct, 64);
constexpr OpGroup kCop1Group = makeGroup<kName, kRows>(Field::kRs, 32);

}  // namespace r5900

// Reached from the main opcode table's COP1 row, with the same pc that execute received.
void Cpu::cop1(u32 insn, u32 pc) { r5900::dispatch<r5900::kCop1Group>(*this, r5900::Instruction{insn}, pc); }
