// The FPU: every operation on the console's rules, including the clamping of
// infinities and NaNs, division by zero, the saturating conversion and the
// ordered compares. Words from the assembler (fpu.s).
#include <gtest/gtest.h>

#include <bit>

#include "ee/cpu_cases.h"
#include "ee/r5900_types.h"

namespace {

using namespace testing_support;

constexpr uint32_t kMax = 0x7F7FFFFF;  // 3.4028235e38
constexpr uint32_t kMinusMax = 0xFF7FFFFF;
constexpr uint32_t kInf = 0x7F800000;
constexpr uint32_t kMinusInf = 0xFF800000;
constexpr uint32_t kNaN = 0x7FC00000;
constexpr uint32_t kMinusNaN = 0xFFC00000;
constexpr uint32_t kZero = 0;
constexpr uint32_t kMinusZero = 0x80000000;

uint32_t b(float f) { return std::bit_cast<uint32_t>(f); }

enum class Dest { kFd, kAcc, kFcr31 };

struct FpuCase {
  const char* label;
  uint32_t fs, ft;
  uint32_t want;
  Dest dest = Dest::kFd;
  uint32_t acc = 0;
  uint32_t fcr31 = 0;
};

const AsmTable& table() {
  static const AsmTable t("fpu");
  return t;
}

void runFpuCases(const std::vector<FpuCase>& cases) {
  EeMachine m;
  for (const FpuCase& c : cases) {
    m.clear();
    const uint32_t word = table().word(c.label);
    const r5900::Instruction i{word};
    m.s.fpr[0] = std::bit_cast<float>(0x12345678u);
    // The operands go where the instruction's fields name them (SQRT reads
    // ft, which the word from GNU as leaves at $f0).
    m.s.fpr[i.fs()] = std::bit_cast<float>(c.fs);
    m.s.fpr[i.ft()] = std::bit_cast<float>(c.ft);
    m.s.acc = std::bit_cast<float>(c.acc);
    m.s.fcr31 = c.fcr31;
    m.execute(word);
    uint32_t got = 0;
    switch (c.dest) {
      case Dest::kFd: got = std::bit_cast<uint32_t>(m.s.fpr[0]); break;
      case Dest::kAcc: got = std::bit_cast<uint32_t>(m.s.acc); break;
      case Dest::kFcr31: got = m.s.fcr31; break;
    }
    EXPECT_EQ(text::format("{:08X}", got), text::format("{:08X}", c.want))
        << c.label << " " << text::format("{:08X} {:08X}", c.fs, c.ft);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << c.label;
  }
}

TEST(CpuFpu, ArithmeticClampsInfinitiesAndNaNs) {
  runFpuCases({
      {"add_s", b(1.5f), b(2.25f), b(3.75f)},
      {"add_s", b(3e38f), b(3e38f), kMax},
      {"add_s", b(-3e38f), b(-3e38f), kMinusMax},
      {"add_s", kInf, b(1.0f), kMax},
      {"add_s", kMinusInf, b(1.0f), kMinusMax},
      {"add_s", kNaN, b(1.0f), kMax},
      {"add_s", kMinusNaN, b(1.0f), kMinusMax},
      {"add_s", kMinusZero, kMinusZero, kMinusZero},
      {"add_s", 0x00000001, kZero, 0x00000001},  // denormals pass unchanged
      {"sub_s", b(-3e38f), b(3e38f), kMinusMax},
      {"sub_s", b(1.0f), b(1.0f), kZero},
      {"mul_s", b(1e30f), b(1e30f), kMax},
      {"mul_s", b(-1e30f), b(1e30f), kMinusMax},
      {"mul_s", 0x1C800000, 0x1C800000, 0x00000200},  // 2^-70 squared: a denormal, not zero
      {"mul_s", b(1.5f), b(-4.0f), b(-6.0f)},
  });
}

// Division by ±0 gives the largest value, positive when the signs agree.
TEST(CpuFpu, DivisionByZeroAndOverflow) {
  runFpuCases({
      {"div_s", b(6.0f), b(3.0f), b(2.0f)},
      {"div_s", b(-1.0f), kZero, kMinusMax},
      {"div_s", b(1.0f), kMinusZero, kMinusMax},
      {"div_s", b(-1.0f), kMinusZero, kMax},
      {"div_s", kZero, kZero, kMax},
      {"div_s", kMinusZero, kZero, kMinusMax},
      {"div_s", kNaN, kZero, kMax},
      {"div_s", b(1e38f), b(1e-38f), kMax},
      {"div_s", b(1.0f), kNaN, kMax},  // a NaN divisor divides normally
      {"div_s", b(1.0f), kInf, kZero},
  });
}

TEST(CpuFpu, SquareRootsAndSignOperations) {
  runFpuCases({
      // SQRT takes the magnitude and is not clamped.
      {"sqrt_s", 0, b(4.0f), b(2.0f)},
      {"sqrt_s", 0, b(-4.0f), b(2.0f)},
      {"sqrt_s", 0, kMinusZero, kZero},
      {"sqrt_s", 0, kInf, kInf},
      {"sqrt_s", 0, kMinusInf, kInf},
      {"rsqrt_s", b(8.0f), b(4.0f), b(4.0f)},
      {"rsqrt_s", b(1.0f), b(-4.0f), b(0.5f)},
      {"rsqrt_s", b(1.0f), kZero, kMax},
      {"rsqrt_s", b(-1.0f), kZero, kMinusMax},
      {"rsqrt_s", b(1e38f), b(1e-38f), kMax},
      // ABS, NEG and MOV only touch the sign bit and clamp nothing.
      {"abs_s", kMinusInf, 0, kInf},
      {"abs_s", kMinusNaN, 0, kNaN},
      {"abs_s", kMinusZero, 0, kZero},
      {"neg_s", kZero, 0, kMinusZero},
      {"neg_s", kInf, 0, kMinusInf},
      {"neg_s", 0x7FC00001, 0, 0xFFC00001},
      {"mov_s", 0xFF800001, 0, 0xFF800001},
  });
}

TEST(CpuFpu, AccumulatorOperationsRoundTheProductOnItsOwn) {
  const uint32_t onePlus12 = 0x3F800800;        // 1 + 2^-12
  const uint32_t minusOnePlus11 = 0xBF801000;   // -(1 + 2^-11), the rounded square of the above
  runFpuCases({
      {"adda_s", b(1.0f), b(2.0f), b(3.0f), Dest::kAcc},
      {"adda_s", b(3e38f), b(3e38f), kMax, Dest::kAcc},
      {"suba_s", b(1.0f), b(2.0f), b(-1.0f), Dest::kAcc},
      {"mula_s", b(-1e30f), b(1e30f), kMinusMax, Dest::kAcc},
      {"madd_s", b(2.0f), b(3.0f), b(7.0f), Dest::kFd, b(1.0f)},
      // A fused multiply-add would leave 2^-24 here.
      {"madd_s", onePlus12, onePlus12, kZero, Dest::kFd, minusOnePlus11},
      // Only the final sum is clamped: -max + inf is +inf, then +max.
      {"madd_s", b(1e30f), b(1e30f), kMax, Dest::kFd, kMinusMax},
      {"msub_s", b(2.0f), b(3.0f), b(4.0f), Dest::kFd, b(10.0f)},
      {"msub_s", b(-1e30f), b(1e30f), kMax, Dest::kFd, kMax},
      {"madda_s", b(2.0f), b(3.0f), b(7.0f), Dest::kAcc, b(1.0f)},
      {"madda_s", b(1e30f), b(1e30f), kMax, Dest::kAcc, b(1.0f)},
      {"msuba_s", b(2.0f), b(3.0f), b(-5.0f), Dest::kAcc, b(1.0f)},
  });
}

// CVT.W.S truncates and saturates from the largest float below 2^31 on.
TEST(CpuFpu, ConversionsSaturate) {
  runFpuCases({
      {"cvt_w_s", b(3.0e9f), 0, 0x7FFFFFFF},
      {"cvt_w_s", kNaN, 0, 0x80000000},
      {"cvt_w_s", kMinusNaN, 0, 0x80000000},
      {"cvt_w_s", b(2147483520.0f), 0, 0x7FFFFFFF},
      {"cvt_w_s", b(2147483392.0f), 0, 0x7FFFFF00},  // the next float below
      {"cvt_w_s", b(-2147483648.0f), 0, 0x80000000},
      {"cvt_w_s", b(-3.0e9f), 0, 0x80000000},
      {"cvt_w_s", kInf, 0, 0x7FFFFFFF},
      {"cvt_w_s", kMinusInf, 0, 0x80000000},
      {"cvt_w_s", b(-1.9f), 0, 0xFFFFFFFF},
      {"cvt_w_s", b(1.9f), 0, 1},
      {"cvt_w_s", b(-0.5f), 0, 0},
      {"cvt_s_w", 0x7FFFFFFF, 0, 0x4F000000},
      {"cvt_s_w", 0xFFFFFFFF, 0, b(-1.0f)},
      {"cvt_s_w", 16777217, 0, 0x4B800000},
      {"cvt_s_w", 0x80000000, 0, 0xCF000000},
  });
}

// MAX and MIN keep fs on a tie or a NaN.
TEST(CpuFpu, MaximumAndMinimum) {
  runFpuCases({
      {"max_s", b(1.0f), b(2.0f), b(2.0f)},
      {"max_s", b(2.0f), b(1.0f), b(2.0f)},
      {"max_s", kZero, kMinusZero, kZero},
      {"max_s", kMinusZero, kZero, kMinusZero},
      {"max_s", kNaN, b(1.0f), kNaN},
      {"max_s", b(1.0f), kNaN, b(1.0f)},
      {"min_s", b(1.0f), b(2.0f), b(1.0f)},
      {"min_s", b(2.0f), b(-1.0f), b(-1.0f)},
      {"min_s", kMinusZero, kZero, kMinusZero},
      {"min_s", kNaN, b(-1.0f), kNaN},
  });
}

// The compares set or clear fcr31 bit 23 and keep every other bit.
TEST(CpuFpu, OrderedComparesSetTheCondition) {
  runFpuCases({
      {"c_f_s", b(1.0f), b(1.0f), 0xFF7FFFFF, Dest::kFcr31, 0, 0xFFFFFFFF},
      {"c_eq_s", b(1.0f), b(1.0f), 0x00800003, Dest::kFcr31, 0, 0x00000003},
      {"c_eq_s", kZero, kMinusZero, 0x00800000, Dest::kFcr31},
      {"c_eq_s", kNaN, kNaN, 0x00000003, Dest::kFcr31, 0, 0x00800003},
      {"c_eq_s", b(1.0f), b(2.0f), 0, Dest::kFcr31, 0, 0x00800000},
      {"c_lt_s", b(1.0f), b(2.0f), 0x00800000, Dest::kFcr31},
      {"c_lt_s", b(2.0f), b(1.0f), 0, Dest::kFcr31, 0, 0x00800000},
      {"c_lt_s", kNaN, b(1.0f), 0, Dest::kFcr31, 0, 0x00800000},
      {"c_lt_s", kMinusInf, kInf, 0x00800000, Dest::kFcr31},
      {"c_le_s", b(1.0f), b(1.0f), 0x00800000, Dest::kFcr31},
      {"c_le_s", b(1.0f), kMinusNaN, 0, Dest::kFcr31, 0, 0x00800000},
  });
}

}  // namespace
