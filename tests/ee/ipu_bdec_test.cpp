// BDEC and its block decoder on hand-written bits: the macroblock layout,
// DC prediction, inverse quantisation, mismatch control and the errors that
// drop a macroblock.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/ipu_bench.h"

namespace {

using namespace testing_support;

// An intra block whose DC difference is 0 and that ends at once (table zero):
// luminance size 0 "100", chrominance size 0 "00", end of block "10".
constexpr const char* kFlatLuma = "100 10";
constexpr const char* kFlatChroma = "00 10";

BitString flatIntraMacroblock() {
  BitString s;
  for (int i = 0; i < 4; ++i) s.bits(kFlatLuma);
  s.bits(kFlatChroma).bits(kFlatChroma);
  return s;
}

// Padding after a macroblock, so that the last code decodes with 16 bits of lookup.
BitString& pad(BitString& s) { return s.zeros(128); }

TEST(IpuBdec, DcrWithZeroDifferencesGives128AtEveryPrecision) {
  for (u32 idp = 0; idp < 4; ++idp) {
    IpuBench b;
    b.reset(ipuctrl::idp(idp));
    BitString s = flatIntraMacroblock();
    b.feed(pad(s));
    b.run(ipucmd::bdec({.intra = true, .resetDc = true}));
    EXPECT_FALSE(b.ecd()) << idp;
    EXPECT_EQ(b.ipu.dcPred, (std::array<s32, 3>{128 << idp, 128 << idp, 128 << idp})) << idp;
    EXPECT_EQ((b.ctrl() >> 8) & 0x3F, 63u);  // CBP
    const std::vector<s16> samples = b.takeSamples();
    ASSERT_EQ(samples.size(), 384u) << idp;
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](s16 v) { return v == 128; })) << idp;
    EXPECT_EQ(b.ipu.macroblocks, 1u);
  }
}

// DC differences per block place Y0-Y3, Cb and Cr where the layout says,
// in frame and in field order.
TEST(IpuBdec, MacroblockLayoutInFrameAndFieldDct) {
  // Y0 128, Y1 128 + 3, Y2 131 - 6, Y3 125 + 1; Cb 128 + 5, Cr 128 - 2 (IDP 0: sample = predictor).
  BitString s;
  s.bits("100 10");          // Y0: size 0
  s.bits("01 11 10");        // Y1: size 2, "11" = 3
  s.bits("101 001 10");      // Y2: size 3, "001" below 4: 1 + 1 - 8 = -6
  s.bits("00 1 10");         // Y3: size 1, "1" = 1
  s.bits("110 101 10");      // Cb: size 3, "101" = 5
  s.bits("10 01 10");        // Cr: size 2, "01" = 1 - 4 + 1 = -2
  pad(s);
  for (const bool field : {false, true}) {
    IpuBench b;
    b.feed(s);
    b.run(ipucmd::bdec({.intra = true, .resetDc = true, .fieldDct = field}));
    ASSERT_FALSE(b.ecd());
    const std::vector<s16> samples = b.takeSamples();
    ASSERT_EQ(samples.size(), 384u);
    const s16 y[4] = {128, 131, 125, 126};
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        // Frame: top blocks in rows 0-7; field: top blocks in the even rows.
        const int top = field ? (r % 2 == 0) : (r < 8);
        const int block = (top ? 0 : 2) + c / 8;
        EXPECT_EQ(samples[r * 16 + c], y[block]) << field << " " << r << " " << c;
      }
    }
    for (int k = 0; k < 64; ++k) {
      EXPECT_EQ(samples[256 + k], 133) << k;
      EXPECT_EQ(samples[320 + k], 126) << k;
    }
    EXPECT_EQ(b.ipu.dcPred, (std::array<s32, 3>{126, 133, 126}));
  }
}

// A non-intra macroblock codes only the blocks of its pattern; the others
// are zero. Pattern "1101" is 4: block Y3 alone, whose first coefficient
// "1 0" is +1 at position 0: (3 x 16 x 32) / 32 = 48, a flat 6.
TEST(IpuBdec, UncodedBlocksAreZero) {
  IpuBench b;
  BitString s;
  s.bits("1101").bits("1 0").bits("10");
  b.feed(pad(s));
  b.run(ipucmd::bdec({.quantiserScale = 16}));
  EXPECT_FALSE(b.ecd());
  EXPECT_EQ((b.ctrl() >> 8) & 0x3F, 4u);
  const std::vector<s16> samples = b.takeSamples();
  ASSERT_EQ(samples.size(), 384u);
  for (int k = 0; k < 384; ++k) {
    const bool inY3 = k < 256 && k / 16 >= 8 && k % 16 >= 8;
    EXPECT_EQ(samples[k], inY3 ? 6 : 0) << k;
  }
}

// Errors drop the macroblock; the command completes with ECD and is not retried.
TEST(IpuBdec, ErrorsDropTheMacroblock) {
  struct Case {
    const char* what;
    bool intra;
    const char* bits;
  };
  const Case cases[] = {
      {"no coded_block_pattern code", false, "0000 0000 0000 0000"},
      {"escape level 0", false, "0101 1 / 0000 01 000000 0000 0000 0000"},
      {"escape level -2048", false, "0101 1 / 0000 01 000000 1000 0000 0000"},
      {"position past 63", false, "0101 1 / 0000 01 111111 0000 0000 0001 / 0000 01 000001 0000 0000 0001"},
      {"no coefficient code", true, "100 0000 0000 0000 0000"},
  };
  for (const Case& c : cases) {
    IpuBench b;
    BitString s;
    s.bits(c.bits).bits("10");
    b.feed(pad(s));
    b.run(ipucmd::bdec({.intra = c.intra, .quantiserScale = 1}));
    EXPECT_TRUE(b.ecd()) << c.what;
    EXPECT_TRUE(b.ipu.output.empty()) << c.what;
    EXPECT_EQ(b.ipu.macroblocks, 0u) << c.what;
  }
}

// The block decoder alone: the coefficients it stores, in raster order.
struct BlockCase {
  const char* what;
  u32 ctrl;
  u32 qsc;
  bool intra;
  s32 predictor;  // Y's, for intra blocks
  const char* bits;
  std::vector<std::pair<int, s16>> expected;  // raster index, value; the rest 0
};

TEST(IpuBlocks, CoefficientsInRasterOrder) {
  const BlockCase cases[] = {
      // Non-intra "1 0": +1 at position 0, (3 x W x qs) / 32 with W 20, qs 10
      // is 18, even: F[63] flips to 1. Then "10" ends the block in table zero.
      {"non-intra first coefficient", 0, 5, false, 0, "1 0 10", {{0, 18}, {63, 1}}},
      {"non-intra first coefficient negative", 0, 5, false, 0, "1 1 10", {{0, -18}, {63, 1}}},
      // A lone stored value 2 (IDP 3: F[0] is the predictor) ends with F[63] = 1; 3 leaves it.
      {"mismatch: even sum", ipuctrl::idp(3), 1, true, 2, "100 10", {{0, 2}, {63, 1}}},
      {"mismatch: odd sum", ipuctrl::idp(3), 1, true, 3, "100 10", {{0, 3}}},
      // Intra "11 0" is level +1 at position 1: W 16 x qs / 16 = qs.
      {"linear scale: 2 x QSC", ipuctrl::idp(3), 25, true, 1, "100 11 0 10", {{0, 1}, {1, 50}}},
      {"non-linear scale", ipuctrl::idp(3) | ipuctrl::kNonLinearScale, 25, true, 1, "100 11 0 10", {{0, 1}, {1, 64}}},
      // Table one: "10" is level 1, "0110" the end; in table zero "10" ends at once.
      {"IVF: table one", ipuctrl::idp(3) | ipuctrl::kIntraVlcOne, 4, true, 1, "100 10 1 0110", {{0, 1}, {1, -8}}},
      {"table zero", ipuctrl::idp(3), 4, true, 1, "100 10", {{0, 1}, {63, 0}}},
      // Position 1 is raster 8 in the alternate scan (W 16 there too).
      {"AS: alternate scan", ipuctrl::idp(3) | ipuctrl::kAlternateScan, 4, true, 1, "100 11 0 10", {{0, 1}, {8, 8}}},
      // Escapes: run 2, level 2047 and -2047 saturate once scaled.
      // Position 3 is raster 16.
      {"saturation at 2047", ipuctrl::idp(3), 31, true, 1, "100 0000 01 000010 0111 1111 1111 10",
       {{0, 1}, {16, 2047}, {63, 1}}},
      {"saturation at -2048", ipuctrl::idp(3), 31, true, 1, "100 0000 01 000010 1000 0000 0001 10", {{0, 1}, {16, -2048}}},
      // After "1 0" ((3 x 20 x 2) / 32 = 3), an escape of level 5 at run 0:
      // (2 x 5 + 1) x 16 x 2 / 32 = 11.
      {"escape", 0, 1, false, 0, "1 0 0000 01 000000 0000 0000 0101 10", {{0, 3}, {1, 11}, {63, 1}}},
  };
  for (const BlockCase& c : cases) {
    IpuBench b;
    b.reset(c.ctrl);
    b.ipu.nonIntraMatrix[0] = 20;
    if (c.intra) b.ipu.intraMatrix[1] = 16;
    b.ipu.cmd = ipucmd::bdec({.intra = c.intra, .quantiserScale = c.qsc});
    b.ipu.dcPred[0] = c.predictor;
    BitString s;
    s.bits(c.bits);
    b.feed(pad(s));
    Ipu::Block f{};
    ASSERT_TRUE(b.ipu.decodeBlock(f, 0, c.intra)) << c.what;
    Ipu::Block expected{};
    for (const auto& [index, value] : c.expected) expected[index] = value;
    EXPECT_EQ(f, expected) << c.what;
  }
}

// BDEC before its data stays busy; the port write that completes the
// macroblock brings it out.
TEST(IpuBdec, WaitsForItsData) {
  IpuBench b;
  BitString s;
  s.zeros(110);  // the macroblock runs from bit 110 into the second quadword
  for (int i = 0; i < 4; ++i) s.bits(kFlatLuma);
  s.bits(kFlatChroma).bits(kFlatChroma);
  pad(s);
  const std::vector<u8> bytes = s.padded();
  b.run(ipucmd::bclr(110));
  b.command(ipucmd::bdec({.intra = true, .resetDc = true}));
  EXPECT_TRUE(b.busy());
  b.feed(std::span(bytes).first(16));
  EXPECT_TRUE(b.busy());  // the end of the last block's code is not there
  EXPECT_TRUE(b.ipu.output.empty());
  b.feed(std::span(bytes).subspan(16, 16));
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.takeSamples().size(), 384u);
}

// Macroblocks whose DC differences chain through the predictors come out the
// same when every quadword arrives on its own, the commands starving between.
TEST(IpuBdec, DcChainCutByStarvesEqualsOneThatWasNot) {
  BitString s;
  const char* const lumaDiffs[] = {"01 11", "101 001", "00 1", "110 1010", "01 00"};
  for (int mb = 0; mb < 6; ++mb) {
    for (int i = 0; i < 4; ++i) s.bits(lumaDiffs[(mb + i) % 5]).bits("10");
    s.bits("10 11 10").bits("01 0 10");  // Cb +3, Cr -1
  }
  pad(s);
  const std::vector<u8> bytes = s.padded();
  const auto decode = [&](bool piecewise) {
    IpuBench b;
    if (!piecewise) b.feed(bytes);
    size_t fed = piecewise ? 0 : bytes.size();
    std::vector<s16> all;
    for (int mb = 0; mb < 6; ++mb) {
      b.command(ipucmd::bdec({.intra = true, .resetDc = mb == 0}));
      while (b.busy() && fed < bytes.size()) {
        b.feed(std::span(bytes).subspan(fed, 16));
        fed += 16;
      }
      EXPECT_FALSE(b.busy());
      EXPECT_FALSE(b.ecd());
      const std::vector<s16> samples = b.takeSamples();
      all.insert(all.end(), samples.begin(), samples.end());
    }
    return all;
  };
  const std::vector<s16> whole = decode(false);
  ASSERT_EQ(whole.size(), 6u * 384);
  EXPECT_EQ(decode(true), whole);
}

}  // namespace
