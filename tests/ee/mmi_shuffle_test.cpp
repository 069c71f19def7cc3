// The multimedia group's lane moves: packing, extending, interleaving,
// exchanging, copying and the funnel shift QFSRV. Every byte of rs is 0x1k
// and every byte of rt 0x2k (k its byte number), so each expected value shows
// where each lane came from.
#include <gtest/gtest.h>

#include "ee/mmi_cases.h"

namespace {

using namespace mmi_cases;

const Quad kRs = {0x1F1E1D1C1B1A1918, 0x1716151413121110};
const Quad kRt = {0x2F2E2D2C2B2A2928, 0x2726252423222120};

QuadCase binaryCase(const char* label, Quad rd) { return {label, {{1, kRs}, {2, kRt}}, {{3, rd}}}; }

TEST(MmiShuffle, ExtendInterleavesRtIntoTheEvenLanes) {
  runCases(table(), {
      binaryCase("pextlw", {0x1716151427262524, 0x1312111023222120}),
      binaryCase("pextlh", {0x1716272615142524, 0x1312232211102120}),
      binaryCase("pextlb", {0x1727162615251424, 0x1323122211211020}),
      binaryCase("pextuw", {0x1F1E1D1C2F2E2D2C, 0x1B1A19182B2A2928}),
      binaryCase("pextuh", {0x1F1E2F2E1D1C2D2C, 0x1B1A2B2A19182928}),
      binaryCase("pextub", {0x1F2F1E2E1D2D1C2C, 0x1B2B1A2A19291828}),
  });
}

TEST(MmiShuffle, PackTakesTheEvenLanesOfRtLowAndOfRsHigh) {
  runCases(table(), {
      binaryCase("ppacw", {0x1B1A191813121110, 0x2B2A292823222120}),
      binaryCase("ppach", {0x1D1C191815141110, 0x2D2C292825242120}),
      binaryCase("ppacb", {0x1E1C1A1816141210, 0x2E2C2A2826242220}),
  });
}

TEST(MmiShuffle, InterleaveAndCopy) {
  runCases(table(), {
      // PINTH: the low halfwords of rt with the high halfwords of rs.
      binaryCase("pinth", {0x1F1E27261D1C2524, 0x1B1A232219182120}),
      // PINTEH: the even halfwords of both.
      binaryCase("pinteh", {0x1D1C2D2C19182928, 0x1514252411102120}),
      binaryCase("pcpyld", {kRs.low, kRt.low}),
      binaryCase("pcpyud", {kRt.high, kRs.high}),
      {"pcpyh", {{2, kRt}}, {{3, {0x2928292829282928, 0x2120212021202120}}}},
  });
}

TEST(MmiShuffle, ExchangesReorderRt) {
  runCases(table(), {
      {"pexeh", {{2, kRt}}, {{3, {0x2F2E29282B2A2D2C, 0x2726212023222524}}}},
      {"prevh", {{2, kRt}}, {{3, {0x29282B2A2D2C2F2E, 0x2120232225242726}}}},
      {"pexch", {{2, kRt}}, {{3, {0x2F2E2B2A2D2C2928, 0x2726232225242120}}}},
      {"pexew", {{2, kRt}}, {{3, {0x2F2E2D2C23222120, 0x272625242B2A2928}}}},
      {"prot3w", {{2, kRt}}, {{3, {0x2F2E2D2C23222120, 0x2B2A292827262524}}}},
      {"pexcw", {{2, kRt}}, {{3, {0x2F2E2D2C27262524, 0x2B2A292823222120}}}},
  });
}

TEST(MmiShuffle, FunnelShiftBySa) {
  const auto withSa = [](const char* label, uint64_t value, Quad rd) -> QuadCase {
    return {label, {{1, kRs}, {2, kRt}, {4, {0, value}}}, {{3, rd}}};
  };
  runCases(table(), {
      {"qfsrv", {{1, kRs}, {2, kRt}}, {{3, kRt}}},
      // MTSAB n: a shift by n bytes ((value ^ imm) & 15).
      withSa("qfsrv_mtsab", 4, {0x131211102F2E2D2C, 0x2B2A292827262524}),
      withSa("qfsrv_mtsab", 0x13, {0x1211102F2E2D2C2B, 0x2A29282726252423}),
      withSa("qfsrv_mtsab", 15, {0x1E1D1C1B1A191817, 0x161514131211102F}),
      // MTSAH n: a shift by n halfwords ((value ^ imm) & 7).
      withSa("qfsrv_mtsah", 3, {0x1514131211102F2E, 0x2D2C2B2A29282726}),
      withSa("qfsrv_mtsah", 4, {kRs.low, kRt.high}),
      withSa("qfsrv_mtsah", 0xF, {0x1D1C1B1A19181716, 0x1514131211102F2E}),
      // MTSA stores any bit count: bit 6 picks the doubleword, bits 0-5 the
      // shift within it, the rest is ignored.
      withSa("qfsrv_mtsa", 72, {0x1817161514131211, 0x102F2E2D2C2B2A29}),
      withSa("qfsrv_mtsa", 128 + 8, {0x102F2E2D2C2B2A29, 0x2827262524232221}),
      withSa("qfsrv_mtsa", 127, {0x3E3C3A3836343230, 0x2E2C2A2826242220}),
  });
}

}  // namespace
