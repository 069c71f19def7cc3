// The IPU's inverse DCT: its basis against the formula, known answers, and
// the accuracy procedure of IEEE 1180-1990 against a reference computed
// directly in two dimensions in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ee/idct_basis.h"
#include "ee/ipu.h"

namespace {

TEST(IpuIdct, BasisLiteralsEqualTheFormula) {
  for (int u = 0; u < 8; ++u) {
    for (int x = 0; x < 8; ++x) {
      const double scale = u == 0 ? 0.5 / std::sqrt(2.0) : 0.5;
      const double c = std::cos(static_cast<double>((2 * x + 1) * u) * std::numbers::pi * 0.0625) * scale;
      EXPECT_EQ(mpeg::kIdctBasis[u * 8 + x], c) << u << " " << x;
    }
  }
}

TEST(IpuIdct, LoneDcAndClamps) {
  struct Case {
    s16 dc;
    s16 sample;
  };
  // A lone DC spreads dc/8 to all 64 samples, rounded and then clamped: 1024 gives 128, 9 gives
  // 1.125 and so 1, 3 gives 0.375 and so 0, and 2047 gives 255.875, which is held at 255.
  const Case cases[] = {{1024, 128}, {2047, 255}, {-2048, -256}, {-1024, -128}, {9, 1}, {-9, -1}, {3, 0}};
  for (const Case& c : cases) {
    Ipu::Block f{};
    f[0] = c.dc;
    const Ipu::Block out = Ipu::idct(f);
    for (const s16 v : out) ASSERT_EQ(v, c.sample) << c.dc;
  }
  // An all-zero block must give all-zero samples.
  EXPECT_EQ(Ipu::idct(Ipu::Block{}), Ipu::Block{});
}

// The procedure's generator: uniform integers in [-L, H].
class Ieee1180Random {
public:
  // Caller passes L as low. For 256 and 255, x·512 truncates into 0..511, then subtracting 256
  // gives -256..255.
  s32 next(s32 low, s32 high) {
    // One linear congruential step, reduced mod 2^32 by unsigned wraparound.
    state_ = state_ * 1103515245u + 12345u;
    // Masking drops the top and lowest bits, so x lies in [0, 1).
    const double x = static_cast<double>(state_ & 0x7FFFFFFE) / static_cast<double>(0x7FFFFFFF);
    return static_cast<s32>(x * (low + high + 1)) - low;
  }

private:
  u32 state_ = 1;
};

struct Basis {
  double d[8][8];
  long double ld[8][8];
  Basis() {
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) {
        // 1/√8 equals 0.5/√2, the same DC scale as the first test. The matrix d is this long
        // double basis rounded to double.
        const long double scale = u == 0 ? 1.0L / std::sqrt(8.0L) : 0.5L;
        ld[u][x] = std::cos(static_cast<long double>((2 * x + 1) * u) * std::numbers::pi_v<long double> / 16) * scale;
        d[u][x] = static_cast<double>(ld[u][x]);
      }
    }
  }
};

// lround rounds halves away from zero before the clamp.
long clampRound(long double v, long low, long high) { return std::clamp(std::lround(v), low, high); }

TEST(IpuIdct, MeetsIeee1180Accuracy) {
  const Basis basis;
  struct Range {
    s32 low, high;
  };
  constexpr int kBlocks = 10000;
  // Each range is run with both signs. A fresh generator per run means every run draws the same
  // sequence, negated when the sign is -1.
  for (const Range range : {Range{256, 255}, Range{5, 5}, Range{300, 300}}) {
    for (const int sign : {1, -1}) {
      Ieee1180Random rng;
      double sumError[64] = {}, sumSquare[64] = {};
      long peak = 0;
      for (int n = 0; n < kBlocks; ++n) {
        double block[8][8];
        for (auto& row : block) {
          for (double& v : row) v = sign * rng.next(range.low, range.high);
        }
        // Forward DCT in double, separable, rounded and clamped to the coefficient range.
        double rows[8][8];
        for (int y = 0; y < 8; ++y) {
          for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += basis.d[v][x] * block[y][x];
            rows[y][v] = s;
          }
        }
        Ipu::Block f;
        for (int u = 0; u < 8; ++u) {
          for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += basis.d[u][y] * rows[y][v];
            f[u * 8 + v] = static_cast<s16>(clampRound(s, -2048, 2047));
          }
        }
        const Ipu::Block ours = Ipu::idct(f);
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            // The reference sums all 64 coefficients directly in long double, with no separable
            // shortcut, then rounds and clamps to -256..255.
            long double s = 0;
            for (int u = 0; u < 8; ++u) {
              for (int v = 0; v < 8; ++v) s += basis.ld[u][y] * basis.ld[v][x] * f[u * 8 + v];
            }
            const long error = ours[y * 8 + x] - clampRound(s, -256, 255);
            peak = std::max(peak, std::abs(error));
            sumError[y * 8 + x] += static_cast<double>(error);
            sumSquare[y * 8 + x] += static_cast<double>(error * error);
          }
        }
      }
      const std::string what = std::to_string(range.low) + "/" + std::to_string(range.high) + " sign " + std::to_string(sign);
      EXPECT_LE(peak, 1) << what;
      double totalError = 0, totalSquare = 0;
      for (int k = 0; k < 64; ++k) {
        // The limits per pixel: mean square error at most 0.06 and mean error at most 0.015.
        // Across all 64 pixels: 0.02 and 0.0015.
        EXPECT_LE(sumSquare[k] / kBlocks, 0.06) << what << " pixel " << k;
        EXPECT_LE(std::abs(sumError[k] / kBlocks), 0.015) << what << " pixel " << k;
        totalError += sumError[k];
        totalSquare += sumSquare[k];
      }
      EXPECT_LE(totalSquare / (64.0 * kBlocks), 0.02) << what;
      EXPECT_LE(std::abs(totalError) / (64.0 * kBlocks), 0.0015) << what;
    }
  }
}

}  // namespace
