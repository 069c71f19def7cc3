// The divider and the elementary-function unit against independent
// references: DIV, SQRT, RSQRT and the exact sums of ESADD, ERSADD, ELENG
// and ESUM against a MIPS32 FPU under qemu rounding toward zero, as micro
// programs do; the transcendental functions against double precision,
// within 2 ulp in both rounding modes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/vu_lower.h"
#include "ee/vu_rounding.h"
#include "support/r5900_asm.h"
#include "support/vu_unit.h"
#include "support/vu_encoder.h"

namespace {

using namespace vuasm;
using namespace testing_support;

// Operation numbers of the reference program.
enum RefOp : uint32_t { kRefDiv, kRefSqrt, kRefRsqrt, kRefEsadd, kRefErsadd, kRefEleng, kRefEsum };

const uint32_t kOperands[] = {
    0x3F800000, 0x40400000, 0xBF800000, 0x3DCCCCCD, 0x40490FDB, 0xC02DF854, 0x3F800001, 0x3EAAAAAB,
    0x47F12040, 0xC9310000, 0x3A83126F, 0x4B7FFFFF, 0x0DA24260, 0x71FC6A5E, 0x00800000, 0x007FFFFF,
    0x80000001, 0x5F000000, 0x1F000000, 0x42F6E979, 0xBE4CCCCD, 0x7F7FFFFF, 0x00000000, 0x80000000,
};

struct Case {
  RefOp op;
  uint32_t x, y, z, w;
};

bool isZero(uint32_t bits) { return (bits & 0x7FFFFFFF) == 0; }
bool isFinite(uint32_t bits) { return (bits & 0x7F800000) != 0x7F800000; }

std::vector<Case> referenceCases() {
  std::vector<Case> cases;
  for (uint32_t a : kOperands) {
    for (uint32_t b : kOperands) {
      // Zero divisors give the largest float by the VU's own rule (vu_lower_test).
      if (!isZero(b)) {
        cases.push_back({kRefDiv, a, b, 0, 0});
        cases.push_back({kRefRsqrt, a, b, 0, 0});
      }
    }
    cases.push_back({kRefSqrt, 0, a, 0, 0});
  }
  const int n = static_cast<int>(std::size(kOperands));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; j += 3) {
      const uint32_t x = kOperands[i], y = kOperands[j], z = kOperands[(i + j + 1) % n], w = kOperands[(i * 7 + j) % n];
      for (RefOp op : {kRefEsadd, kRefErsadd, kRefEleng, kRefEsum}) cases.push_back({op, x, y, z, w});
    }
  }
  return cases;
}

std::vector<uint32_t> underQemu(const std::vector<Case>& cases) {
  std::string input;
  for (const Case& c : cases) {
    input += text::format("{:x} {:08x} {:08x} {:08x} {:08x}\n", static_cast<uint32_t>(c.op), c.x, c.y, c.z, c.w);
  }
  return mipselResults("vu-lower-reference", input);
}

// The case on the VU, rounding toward zero: the divider through
// vuLowerCommon (vf1.x / vf2.y), the sums through the EFU from vf1.
uint32_t onTheVu(const Case& c) {
  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
  uint8_t data[16 * 4]{};
  const VuRegs regs{vf.data(), vi.data(), &acc};
  const TowardZeroRounding rounding;
  uint32_t result = 0;
  switch (c.op) {
    case kRefDiv:
    case kRefSqrt:
    case kRefRsqrt: {
      vf[1] = quadword(c.x, 0, 0, 0);
      vf[2] = quadword(0, c.y, 0, 0);
      const uint32_t word = c.op == kRefDiv    ? lower::div(1, kLaneX, 2, kLaneY)
                            : c.op == kRefSqrt ? lower::sqrt(2, kLaneY)
                                               : lower::rsqrt(1, kLaneX, 2, kLaneY);
      EXPECT_TRUE(vuLowerCommon(regs, word, data, 4, &result));
      return result;
    }
    case kRefEsadd: return vulower::elementary(lower::esadd(1), quadword(c.x, c.y, c.z, c.w));
    case kRefErsadd: return vulower::elementary(lower::ersadd(1), quadword(c.x, c.y, c.z, c.w));
    case kRefEleng: return vulower::elementary(lower::eleng(1), quadword(c.x, c.y, c.z, c.w));
    case kRefEsum: return vulower::elementary(lower::esum(1), quadword(c.x, c.y, c.z, c.w));
  }
  return result;
}

TEST(VuLowerReference, DividerAndSumsMatchAMips32FpuRoundingTowardZero) {
  const std::vector<Case> cases = referenceCases();
  const std::vector<uint32_t> reference = underQemu(cases);
  ASSERT_EQ(reference.size(), cases.size());
  int compared = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Overflows clamp and NaNs are MIPS-encoded: those are hand-computed elsewhere.
    if (!isFinite(reference[i])) continue;
    ++compared;
    EXPECT_EQ(onTheVu(c), reference[i]) << text::format("op {} of {:08X} {:08X} {:08X} {:08X}",
                                                         static_cast<int>(c.op), c.x, c.y, c.z, c.w);
  }
  EXPECT_GT(compared, static_cast<int>(cases.size() * 3 / 4));
}

TEST(VuLowerReference, OneThirdRoundsTowardZero) {
  const std::vector<Case> cases = {{kRefDiv, 0x3F800000, 0x40400000, 0, 0}};
  EXPECT_EQ(underQemu(cases), std::vector<uint32_t>{0x3EAAAAAA});
  EXPECT_EQ(onTheVu(cases[0]), 0x3EAAAAAAu);
}

// ulps between two finite floats of the same sign.
int64_t ulps(float a, float b) {
  return std::abs(static_cast<int64_t>(std::bit_cast<int32_t>(a)) - std::bit_cast<int32_t>(b));
}

struct Transcendental {
  const char* name;
  uint32_t word;                 // from vf1 (lane x for the scalar ones)
  double (*reference)(double x, double y);
};

TEST(VuLowerReference, TranscendentalsAreWithinTwoUlpOfDoublePrecision) {
  const Transcendental functions[] = {
      {"ESIN", lower::esin(1, kLaneX), [](double x, double) { return std::sin(x); }},
      {"EATAN", lower::eatan(1, kLaneX), [](double x, double) { return std::atan(x); }},
      {"EEXP", lower::eexp(1, kLaneX), [](double x, double) { return std::exp(-x); }},
      {"EATANxy", lower::eatanxy(1), [](double x, double y) { return std::atan2(y, x); }},
  };
  for (bool towardZero : {false, true}) {
    for (const Transcendental& f : functions) {
      for (int i = -200; i <= 200; ++i) {
        const float x = static_cast<float>(i) * 0.0371f;
        const float y = 1.5f - static_cast<float>(i) * 0.011f;
        const float expected = static_cast<float>(f.reference(x, y));
        if (expected == 0.0f) continue;  // exact cases are in vu_lower_test
        std::optional<TowardZeroRounding> rounding;
        if (towardZero) rounding.emplace();
        const uint32_t got = vulower::elementary(f.word, quadword(std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), 0, 0));
        rounding.reset();
        EXPECT_LE(ulps(std::bit_cast<float>(got), expected), 2)
            << f.name << " of " << x << ", " << y << (towardZero ? " toward zero" : " to nearest");
      }
    }
  }
}

}  // namespace
