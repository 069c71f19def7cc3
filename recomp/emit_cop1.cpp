// The register transfers, then one row per S-format operation: its format
// and the registers that fill it. ABS, MOV, NEG, MAX, MIN and the
// conversions are not clamped; every other arithmetic result is, and the
// multiply-add forms round the product and the sum separately.
#include "recomp/emit_cop1.h"

#include <array>
#include <string_view>

#include "common/format.h"
#include "ee/r5900_fpu.h"
#include "ee/r5900_types.h"
#include "recomp/instruction_text.h"
#include "recomp/row_table.h"

namespace recomp {
namespace {

using r5900::Instruction;

enum class Reg : u8 { kFd, kFs, kFt };

struct Row {
  u8 code;
  std::string_view format;
  std::array<Reg, 3> regs{};
  int count = 0;
};

constexpr Row row(u8 code, std::string_view format) { return {code, format, {}, 0}; }
constexpr Row row(u8 code, std::string_view format, Reg a) { return {code, format, {a}, 1}; }
constexpr Row row(u8 code, std::string_view format, Reg a, Reg b) { return {code, format, {a, b}, 2}; }
constexpr Row row(u8 code, std::string_view format, Reg a, Reg b, Reg c) { return {code, format, {a, b, c}, 3}; }

using enum Reg;

// The S format (rs 16), by funct.
constexpr Row kSRows[] = {
    row(r5900::cop1s::kAdd, "{} = rc::fclamp({} + {});", kFd, kFs, kFt),
    row(r5900::cop1s::kSub, "{} = rc::fclamp({} - {});", kFd, kFs, kFt),
    row(r5900::cop1s::kMul, "{} = rc::fclamp({} * {});", kFd, kFs, kFt),
    row(r5900::cop1s::kDiv, "{} = rc::fdiv({}, {});", kFd, kFs, kFt),
    // The R5900 takes SQRT's operand from ft.
    row(r5900::cop1s::kSqrt, "{} = rc::fsqrt({});", kFd, kFt),
    row(r5900::cop1s::kAbs, "{} = std::fabs({});", kFd, kFs),
    row(r5900::cop1s::kMov, "{} = {};", kFd, kFs),
    row(r5900::cop1s::kNeg, "{} = -{};", kFd, kFs),
    row(r5900::cop1s::kRsqrt, "{} = rc::frsqrt({}, {});", kFd, kFs, kFt),
    row(r5900::cop1s::kAdda, "s.acc = rc::fclamp({} + {});", kFs, kFt),
    row(r5900::cop1s::kSuba, "s.acc = rc::fclamp({} - {});", kFs, kFt),
    row(r5900::cop1s::kMula, "s.acc = rc::fclamp({} * {});", kFs, kFt),
    row(r5900::cop1s::kMadd, "{} = rc::fclamp(s.acc + {} * {});", kFd, kFs, kFt),
    row(r5900::cop1s::kMsub, "{} = rc::fclamp(s.acc - {} * {});", kFd, kFs, kFt),
    row(r5900::cop1s::kMadda, "s.acc = rc::fclamp(s.acc + {} * {});", kFs, kFt),
    row(r5900::cop1s::kMsuba, "s.acc = rc::fclamp(s.acc - {} * {});", kFs, kFt),
    // The saturated integer's bits, carried in a float register.
    row(r5900::cop1s::kCvtW, "{} = rc::ftoi({});", kFd, kFs),
    row(r5900::cop1s::kMax, "{} = std::max({}, {});", kFd, kFs, kFt),
    row(r5900::cop1s::kMin, "{} = std::min({}, {});", kFd, kFs, kFt),
    row(r5900::cop1s::kCf, "s.fcr31 &= ~(1u << 23);"),
    row(r5900::cop1s::kCeq, "rc::fcond(s, {} == {});", kFs, kFt),
    row(r5900::cop1s::kClt, "rc::fcond(s, {} < {});", kFs, kFt),
    row(r5900::cop1s::kCle, "rc::fcond(s, {} <= {});", kFs, kFt),
};

// The W format (rs 20), by funct.
constexpr Row kWRows[] = {
    row(r5900::cop1w::kCvtS, "{} = float(int32_t(std::bit_cast<uint32_t>({})));", kFd, kFs),
};

constexpr u32 kFcr0 = 0;
constexpr u32 kFcr31 = 31;

std::string regText(Reg reg, Instruction i) {
  switch (reg) {
    case kFd: return text::format("s.fpr[{}]", i.fd());
    case kFs: return text::format("s.fpr[{}]", i.fs());
    case kFt: return text::format("s.fpr[{}]", i.ft());
  }
  return {};
}

std::string rowText(const Row& r, Instruction i) {
  std::array<std::string, 3> args;
  for (int k = 0; k < r.count; ++k) args[k] = regText(r.regs[k], i);
  return text::vformat(r.format, text::make_format_args(args[0], args[1], args[2]));
}

// CFC1: FCR0 reads as the implementation and revision, FCR31 as itself,
// every other control register as zero.
std::string controlText(u32 fs) {
  if (fs == kFcr31) return "s.fcr31";
  if (fs == kFcr0) return text::format("0x{:X}u", fpu::kFcr0);
  return "0u";
}

}  // namespace

std::string emitCop1(u32 word) {
  const Instruction i{word};
  switch (i.fmt()) {
    // Into register 0 the word is left to the interpreter, which keeps it zero.
    case r5900::cop1::kMf:
      return assignGpr(i.rt(), text::format("rc::sx32(std::bit_cast<uint32_t>({}))", regText(kFs, i)));
    case r5900::cop1::kCf: return assignGpr(i.rt(), text::format("rc::sx32({})", controlText(i.fs())));
    case r5900::cop1::kMt: return text::format("{} = std::bit_cast<float>({});", regText(kFs, i), gprLowText(i.rt()));
    // Only FCR31 is writable; the lone ";" marks the word as translated.
    case r5900::cop1::kCt: return i.fs() == kFcr31 ? text::format("s.fcr31 = {};", gprLowText(i.rt())) : ";";
    case r5900::cop1::kS:
      if (const Row* r = findRow<Row>(kSRows, i.funct())) return rowText(*r, i);
      return {};
    case r5900::cop1::kW:
      if (const Row* r = findRow<Row>(kWRows, i.funct())) return rowText(*r, i);
      return {};
    default: return {};
  }
}

}  // namespace recomp
