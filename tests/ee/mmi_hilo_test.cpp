// The multimedia group's use of HI and LO: the second multiply/divide
// pipeline in lane 1, the multiply-adds, the parallel multiplies with their
// lane placement, and the moves between HI/LO and the general registers.
#include <gtest/gtest.h>

#include "ee/mmi_cases.h"

namespace {

using namespace mmi_cases;

constexpr uint64_t kAll = ~uint64_t{0};

// HI and LO with a different value in every word, for the cases that must
// leave some of them alone.
const Quad kHiBefore = words(0xA3A3A3A3, 0xA2A2A2A2, 0xA1A1A1A1, 0xA0A0A0A0);
const Quad kLoBefore = words(0xB3B3B3B3, 0xB2B2B2B2, 0xB1B1B1B1, 0xB0B0B0B0);

TEST(MmiHiLo, MultiplyAddAccumulatesIntoItsLane) {
  runCases(table(), {
      // (HI.w0 << 32 | LO.w0) + rs.w0 * rt.w0; the upper words of the lane are ignored.
      {"madd", {{1, {0, 2}}, {2, {0, 3}}, {kHi, {0x55, 0x1234567800000001}}, {kLo, {0x66, 0xFFFFFFFF}}},
       {{kHi, {0x55, 2}}, {kLo, {0x66, 5}}, {3, {0, 5}}}},
      {"madd", {{1, {0, 0xFFFFFFFF}}, {2, {0, 1}}}, {{kHi, {0, kAll}}, {kLo, {0, kAll}}, {3, {0, kAll}}}},
      {"maddu", {{1, {0, 0xFFFFFFFF}}, {2, {0, 2}}, {kHi, {0, 0xFFFFFFFF}}, {kLo, {0, 0xFFFFFFFF}}},
       {{kHi, {0, 1}}, {kLo, {0, 0xFFFFFFFFFFFFFFFD}}, {3, {0, 0xFFFFFFFFFFFFFFFD}}}},
      {"madd1", {{1, {0, 2}}, {2, {0, 0xFFFFFFFD}}, {kHi, {1, 0x77}}, {kLo, {0x10, 0x88}}},
       {{kHi, {1, 0x77}}, {kLo, {0xA, 0x88}}, {3, {0, 0xA}}}},
      {"madd1", {{1, {0, 0x80000000}}, {2, {0, 0x80000000}}, {kHi, {0, 0x77}}, {kLo, {0, 0x88}}},
       {{kHi, {0x40000000, 0x77}}, {kLo, {0, 0x88}}, {3, {0, 0}}}},
      {"maddu1", {{1, {0, 0x80000000}}, {2, {0, 4}}, {kHi, {0xFFFFFFFF, 0x77}}, {kLo, {0x7FFFFFFF, 0x88}}},
       {{kHi, {1, 0x77}}, {kLo, {0x7FFFFFFF, 0x88}}, {3, {0, 0x7FFFFFFF}}}},
  });
}

TEST(MmiHiLo, SecondPipelineLeavesLaneZeroUntouched) {
  runCases(table(), {
      {"mult1", {{1, {0, 0xFFFFFFFF}}, {2, {0, 5}}, {kHi, {0, 0x11}}, {kLo, {0, 0x22}}},
       {{kHi, {kAll, 0x11}}, {kLo, {0xFFFFFFFFFFFFFFFB, 0x22}}, {3, {0, 0xFFFFFFFFFFFFFFFB}}}},
      {"multu1", {{1, {0, 0xFFFFFFFF}}, {2, {0, 0xFFFFFFFF}}, {kHi, {0, 0x11}}, {kLo, {0, 0x22}}},
       {{kHi, {0xFFFFFFFFFFFFFFFE, 0x11}}, {kLo, {1, 0x22}}, {3, {0, 1}}}},
      {"div1", {{1, {0, 0x80000000}}, {2, {0, 0xFFFFFFFF}}, {kHi, {0x99, 0x11}}, {kLo, {0x99, 0x22}}},
       {{kHi, {0, 0x11}}, {kLo, {0xFFFFFFFF80000000, 0x22}}}},
      {"div1", {{1, {0, 0xFFFFFFFB}}, {2, {0, 0}}, {kHi, {0, 0x11}}, {kLo, {0, 0x22}}},
       {{kHi, {0xFFFFFFFFFFFFFFFB, 0x11}}, {kLo, {1, 0x22}}}},
      {"div1", {{1, {0, 0xFFFFFFF9}}, {2, {0, 2}}}, {{kHi, {kAll, 0}}, {kLo, {0xFFFFFFFFFFFFFFFD, 0}}}},
      {"divu1", {{1, {0, 5}}, {2, {0, 0}}, {kHi, {0, 0x11}}, {kLo, {0, 0x22}}},
       {{kHi, {5, 0x11}}, {kLo, {kAll, 0x22}}}},
      {"divu1", {{1, {0, 0xFFFFFFFF}}, {2, {0, 2}}}, {{kHi, {1, 0}}, {kLo, {0x7FFFFFFF, 0}}}},
      // The lane-1 moves write only the low doubleword of rd.
      {"mfhi1", {{kHi, {0x1234, 0x11}}, {3, {0xEE, 0xFF}}}, {{3, {0xEE, 0x1234}}}},
      {"mflo1", {{kLo, {0x5678, 0x22}}, {3, {0xEE, 0xFF}}}, {{3, {0xEE, 0x5678}}}},
      {"mthi1", {{1, {0xDD, 0x1234}}, {kHi, {0, 0x11}}}, {{kHi, {0x1234, 0x11}}}},
      {"mtlo1", {{1, {0xDD, 0x5678}}, {kLo, {0, 0x22}}}, {{kLo, {0x5678, 0x22}}}},
  });
}

TEST(MmiHiLo, WholeRegisterMovesAndTheHalfwordForms) {
  const Quad value = {0x0123456789ABCDEF, 0xFEDCBA9876543210};
  const Quad rs = words(0xC3C3C3C3, 0xC2C2C2C2, 0xC1C1C1C1, 0xC0C0C0C0);
  runCases(table(), {
      {"pmfhi", {{kHi, value}}, {{3, value}}},
      {"pmflo", {{kLo, value}}, {{3, value}}},
      {"pmthi", {{1, value}}, {{kHi, value}, {kLo, {0, 0}}}},
      {"pmtlo", {{1, value}}, {{kLo, value}, {kHi, {0, 0}}}},
      // PMFHL.LW: {LO.w0, HI.w0, LO.w2, HI.w2}; PMFHL.UW: the odd words.
      {"pmfhl_lw", {{kHi, kHiBefore}, {kLo, kLoBefore}},
       {{3, words(0xA2A2A2A2, 0xB2B2B2B2, 0xA0A0A0A0, 0xB0B0B0B0)}}},
      {"pmfhl_uw", {{kHi, kHiBefore}, {kLo, kLoBefore}},
       {{3, words(0xA3A3A3A3, 0xB3B3B3B3, 0xA1A1A1A1, 0xB1B1B1B1)}}},
      // PMTHL.LW: the reverse; words 1 and 3 of HI and LO keep their values.
      {"pmthl_lw", {{1, rs}, {kHi, kHiBefore}, {kLo, kLoBefore}},
       {{kLo, words(0xB3B3B3B3, 0xC2C2C2C2, 0xB1B1B1B1, 0xC0C0C0C0)},
        {kHi, words(0xA3A3A3A3, 0xC3C3C3C3, 0xA1A1A1A1, 0xC1C1C1C1)}}},
  });
}

TEST(MmiHiLo, ParallelMultipliesPlaceTheirProducts) {
  runCases(table(), {
      // Products p0-p7: 0x1E, 0x10000, 0xC0008000, 0xC, 1, 0xFFFFFFFA, 0x3FFF0001, 0x40000000.
      {"pmulth",
       {{1, halves(0x8000, 0x7FFF, 2, 0xFFFF, 3, 0x8000, 0x0100, 5)},
        {2, halves(0x8000, 0x7FFF, 0xFFFD, 0xFFFF, 4, 0x7FFF, 0x0100, 6)}},
       {{kLo, words(0xFFFFFFFA, 1, 0x10000, 0x1E)},
        {kHi, words(0x40000000, 0x3FFF0001, 0xC, 0xC0008000)},
        {3, words(0x3FFF0001, 1, 0xC0008000, 0x1E)}}},
      // Words 0 and 2 only; rd gets the two 64-bit products, HI/LO their
      // halves sign-extended, even where the product is positive.
      {"pmultw", {{1, words(0xAAAAAAAA, 0x80000000, 0x55555555, 0xFFFFFFFF)}, {2, words(0x1, 0x80000000, 0x2, 5)}},
       {{3, {0x4000000000000000, 0xFFFFFFFFFFFFFFFB}},
        {kLo, {0, 0xFFFFFFFFFFFFFFFB}},
        {kHi, {0x40000000, kAll}}}},
      {"pmultw", {{1, words(0, 0, 0, 0x10000)}, {2, words(0, 0, 0, 0x8000)}},
       {{3, {0, 0x80000000}}, {kLo, {0, 0xFFFFFFFF80000000}}, {kHi, {0, 0}}}},
      {"pmultuw", {{1, words(7, 0xFFFFFFFF, 7, 0x80000000)}, {2, words(7, 0xFFFFFFFF, 7, 2)}},
       {{3, {0xFFFFFFFE00000001, 0x0000000100000000}},
        {kLo, {1, 0}},
        {kHi, {0xFFFFFFFFFFFFFFFE, 1}}}},
  });
}

}  // namespace
