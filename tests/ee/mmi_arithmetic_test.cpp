// The multimedia group's element-wise instructions: wrapping and saturating
// sums, absolute values, compares, minima and maxima, logic, shifts and the
// leading-bit count, with the lanes at their limits.
#include <gtest/gtest.h>

#include "ee/mmi_cases.h"

namespace {

using namespace mmi_cases;

// The three 32-bit lane limits: all bits set (the unsigned maximum and signed -1), the most
// negative signed word and the most positive one.
constexpr uint32_t kAll = 0xFFFFFFFF;
constexpr uint32_t kMin = 0x80000000;
constexpr uint32_t kMax = 0x7FFFFFFF;

// Each lane wraps on its own. In paddw, word 0 is kAll + kAll = 0xFFFFFFFE, and word 2 is kMax + 1
// = kMin. In paddb's high doubleword, the top byte 0xFF + 0x01 gives 0x00, and the byte below it,
// 0x7F + 0x01, still reads 0x80, not 0x81.
TEST(MmiArithmetic, WrappingSumsStayInTheirLanes) {
  runCases(table(), {
      // No carry or borrow crosses from one lane into the next.
      {"paddw", {{1, words(kAll, kMax, 1, kAll)}, {2, words(1, 1, 2, kAll)}}, {{3, words(0, kMin, 3, 0xFFFFFFFE)}}},
      {"psubw", {{1, words(0, kMin, 5, 0)}, {2, words(1, 1, 7, 0)}}, {{3, words(kAll, kMax, 0xFFFFFFFE, 0)}}},
      {"paddh",
       {{1, halves(0xFFFF, 0x7FFF, 1, 0, 0xFFFF, 0x8000, 0, 0)}, {2, halves(1, 1, 2, 0, 0xFFFF, 0x8000, 0, 0)}},
       {{3, halves(0, 0x8000, 3, 0, 0xFFFE, 0, 0, 0)}}},
      {"psubh", {{1, halves(0, 0x8000, 0, 0, 0, 0, 0, 5)}, {2, halves(1, 1, 0, 0, 0, 0, 0, 7)}},
       {{3, halves(0xFFFF, 0x7FFF, 0, 0, 0, 0, 0, 0xFFFE)}}},
      {"paddb", {{1, {0xFF7F000000000000, 0x00000000000000FF}}, {2, {0x0101000000000000, 0x0000000000000001}}},
       {{3, {0x0080000000000000, 0}}}},
      {"psubb", {{1, {0x0080000000000000, 0}}, {2, {0x0101000000000000, 0x0000000000000001}}},
       {{3, {0xFF7F000000000000, 0x00000000000000FF}}}},
  });
}

// paddsw word 3 is kMax + 1, which clamps to kMax. Word 1 is the exact kMin + kMax = kAll. In the
// second case, 0x40000000 + 0x40000000 overflows to kMax, and kMin + kMin stays kMin. psubsw word
// 1 is 0 - kMin = 2^31, which clamps to kMax.
TEST(MmiArithmetic, SignedSaturationClampsToTheLaneRange) {
  runCases(table(), {
      {"paddsw", {{1, words(kMax, kMin, kMax, 0xFFFFFFFE)}, {2, words(1, kAll, kMin, 1)}},
       {{3, words(kMax, kMin, kAll, kAll)}}},
      {"paddsw", {{1, words(kMin, 0x40000000, 0, 0)}, {2, words(kMin, 0x40000000, 0, 0)}},
       {{3, words(kMin, kMax, 0, 0)}}},
      // rs - rt: the limit has the sign of the true difference; -1 - kMax is exactly kMin.
      {"psubsw", {{1, words(kMin, kMax, 0, kAll)}, {2, words(1, kAll, kMin, kMax)}},
       {{3, words(kMin, kMax, kMax, kMin)}}},
      {"paddsh",
       {{1, halves(0x7FFF, 0x8000, 0x7FFF, 0x8000, 0x1234, 0xFFFF, 0x4000, 0)},
        {2, halves(1, 0xFFFF, 0x8000, 0x8000, 1, 1, 0x4000, 0)}},
       {{3, halves(0x7FFF, 0x8000, 0xFFFF, 0x8000, 0x1235, 0, 0x7FFF, 0)}}},
      {"psubsh",
       {{1, halves(0x8000, 0x7FFF, 0, 0xFFFF, 5, 0x8000, 0x7FFF, 0)},
        {2, halves(1, 0xFFFF, 0x8000, 0x7FFF, 7, 0x8000, 0x7FFF, 1)}},
       {{3, halves(0x8000, 0x7FFF, 0x7FFF, 0x8000, 0xFFFE, 0, 0, 0xFFFF)}}},
      {"paddsb", {{1, {0x7F807F8001FF4000, 0x0102030405060708}}, {2, {0x0180807F01014000, 0x7F7F7F7F80808080}}},
       {{3, {0x7F80FFFF02007F00, 0x7F7F7F7F85868788}}}},
      {"psubsb", {{1, {0x807F00FF10000000, 0}}, {2, {0x01FF807F20000000, 0}}}, {{3, {0x807F7F80F0000000, 0}}}},
  });
}

// padduw word 2 is kMin + kMin, which clamps to kAll. Word 1 is 0xFFFFFFFE + 1, which fits
// exactly. The second psubuw gives kMin - 1 = kMax and kAll - kMax = kMin, while both differences
// that would go negative become 0. In psubub, 0x00 - 0x01 becomes 0x00 and 0xFE - 0x01 gives 0xFD.
TEST(MmiArithmetic, UnsignedSaturationClampsToZeroAndTheLaneMaximum) {
  runCases(table(), {
      {"padduw", {{1, words(kAll, kMin, 0xFFFFFFFE, 5)}, {2, words(1, kMin, 1, 7)}},
       {{3, words(kAll, kAll, kAll, 12)}}},
      {"psubuw", {{1, words(0, 5, kAll, kMin)}, {2, words(1, 5, 0xFFFFFFFE, 0x80000001)}},
       {{3, words(0, 0, 1, 0)}}},
      {"psubuw", {{1, words(kMin, kAll, 1, 0)}, {2, words(1, kMax, kMin, kAll)}}, {{3, words(kMax, kMin, 0, 0)}}},
      {"padduh",
       {{1, halves(0xFFFF, 0x8000, 0xFFFE, 5, 0x7FFF, 0, 0xFFFF, 1)},
        {2, halves(1, 0x8000, 1, 7, 0x7FFF, 0, 0xFFFF, 0xFFFE)}},
       {{3, halves(0xFFFF, 0xFFFF, 0xFFFF, 12, 0xFFFE, 0, 0xFFFF, 0xFFFF)}}},
      {"psubuh",
       {{1, halves(0, 5, 0xFFFF, 0x8000, 0x8000, 1, 0, 0xFFFF)},
        {2, halves(1, 5, 0xFFFE, 0x8001, 0x7FFF, 0, 0xFFFF, 0xFFFF)}},
       {{3, halves(0, 0, 1, 0, 1, 1, 0, 0)}}},
      {"paddub", {{1, {0xFF80FE0500000000, 0x00000000000000FF}}, {2, {0x0180010A00000000, 0x0000000000000001}}},
       {{3, {0xFFFFFF0F00000000, 0x00000000000000FF}}}},
      {"psubub", {{1, {0x0080FE0500000000, 0x00000000000000FF}}, {2, {0x0181010A00000000, 0x00000000000000FE}}},
       {{3, {0x0000FD0000000000, 0x0000000000000001}}}},
  });
}

// These cases set only register 2, since the absolute value reads one operand. kMin and 0x8000
// have no positive counterpart in their lane, so they give kMax and 0x7FFF. kAll (-1) gives 1 and
// 0xFFFE (-2) gives 2.
TEST(MmiArithmetic, AbsoluteValuesOfTheMostNegativeLaneSaturate) {
  runCases(table(), {
      {"pabsw", {{2, words(kMin, kAll, kMax, 0)}}, {{3, words(kMax, 1, kMax, 0)}}},
      {"pabsh", {{2, halves(0x8000, 0xFFFF, 0x7FFF, 0, 0x8001, 1, 0xFFFE, 0x8000)}},
       {{3, halves(0x7FFF, 1, 0x7FFF, 0, 0x7FFF, 1, 2, 0x7FFF)}}},
  });
}

// In word 3, 1 > kAll holds only when signed (1 > -1), so pcgtw fills that lane with kAll. kMin >
// kMax is false. Equal lanes, such as the two 5s, are not greater but do match in pceqw. In the
// bytes, 0x7F > 0x80 and 0x00 > 0xFF are both true. The all-zero high doublewords make pceqb give
// all ones there.
TEST(MmiArithmetic, ComparesAreSignedAndFillTheLane) {
  const Quad rsWords = words(1, kMin, 5, kAll);
  const Quad rtWords = words(kAll, kMax, 5, 0);
  const Quad rsHalves = halves(0x8000, 0x7FFF, 1, 0xFFFF, 0, 0, 0, 0);
  const Quad rtHalves = halves(0x7FFF, 0x8000, 1, 0, 0, 0, 0, 1);
  const Quad rsBytes = {0x807F01FF00000000, 0};
  const Quad rtBytes = {0x7F800100000000FF, 0};
  runCases(table(), {
      {"pcgtw", {{1, rsWords}, {2, rtWords}}, {{3, words(kAll, 0, 0, 0)}}},
      {"pceqw", {{1, rsWords}, {2, rtWords}}, {{3, words(0, 0, kAll, 0)}}},
      {"pcgth", {{1, rsHalves}, {2, rtHalves}}, {{3, halves(0, 0xFFFF, 0, 0, 0, 0, 0, 0)}}},
      {"pceqh", {{1, rsHalves}, {2, rtHalves}}, {{3, halves(0, 0, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0)}}},
      {"pcgtb", {{1, rsBytes}, {2, rtBytes}}, {{3, {0x00FF0000000000FF, 0}}}},
      {"pceqb", {{1, rsBytes}, {2, rtBytes}}, {{3, {0x0000FF00FFFFFF00, ~uint64_t{0}}}}},
  });
}

// Signed order decides each lane. pmaxw picks 0 over kAll (-1) and 7 over 0xFFFFFFF9 (-7). pmaxh
// picks 0x7FFF over 0x8000 and 0x8001 over 0x8000.
TEST(MmiArithmetic, MinimaAndMaximaAreSigned) {
  const Quad rsWords = words(kMin, 5, kAll, 7);
  const Quad rtWords = words(kMax, 5, 0, 0xFFFFFFF9);
  const Quad rsHalves = halves(0x8000, 5, 0xFFFF, 7, 0x7FFF, 0, 0, 0x8000);
  const Quad rtHalves = halves(0x7FFF, 5, 0, 0xFFF9, 0x8000, 0, 1, 0x8001);
  runCases(table(), {
      {"pmaxw", {{1, rsWords}, {2, rtWords}}, {{3, words(kMax, 5, 0, 7)}}},
      {"pminw", {{1, rsWords}, {2, rtWords}}, {{3, words(kMin, 5, kAll, 0xFFFFFFF9)}}},
      {"pmaxh", {{1, rsHalves}, {2, rtHalves}}, {{3, halves(0x7FFF, 5, 0, 7, 0x7FFF, 0, 1, 0x8001)}}},
      {"pminh", {{1, rsHalves}, {2, rtHalves}}, {{3, halves(0x8000, 5, 0xFFFF, 0xFFF9, 0x8000, 0, 0, 0x8000)}}},
  });
}

// Both doublewords are checked, so a bug that touches only 64 bits would fail. pnor_same's
// expected value is the complement of a, and it sets only register 1.
TEST(MmiArithmetic, LogicCoversAll128Bits) {
  const Quad a = {0xFF00FF00F0F0F0F0, 0x0123456789ABCDEF};
  const Quad b = {0x0FF00FF0FFFF0000, 0xFFFFFFFF00000000};
  runCases(table(), {
      {"pand", {{1, a}, {2, b}}, {{3, {0x0F000F00F0F00000, 0x0123456700000000}}}},
      {"por", {{1, a}, {2, b}}, {{3, {0xFFF0FFF0FFFFF0F0, 0xFFFFFFFF89ABCDEF}}}},
      {"pxor", {{1, a}, {2, b}}, {{3, {0xF0F0F0F00F0FF0F0, 0xFEDCBA9889ABCDEF}}}},
      {"pnor", {{1, a}, {2, b}}, {{3, {0x000F000F00000F0F, 0x0000000076543210}}}},
      {"pnor_same", {{1, a}}, {{3, {0x00FF00FF0F0F0F0F, 0xFEDCBA9876543210}}}},
  });
}

// Quad lists the high doubleword first, and words() lists word 3 first. In the first psllvw, word
// 0 is 3 << 30 = 0xC0000000, which sign-extends to 0xFFFFFFFFC0000000. Word 2 is 0x40000001 << (33
// & 31 = 1) = 0x80000002. psrlvw by 32 shifts by 0, so kAll stays kAll and sign-extends to all
// ones. psravw by 63 shifts by 31, so kMin becomes -1.
TEST(MmiArithmetic, ShiftsBySaAndByTheWordsOfRs) {
  runCases(table(), {
      {"psllh_3", {{2, halves(0xFFFF, 0x2001, 0x8000, 1, 0, 0, 0, 0x1234)}},
       {{3, halves(0xFFF8, 0x0008, 0, 8, 0, 0, 0, 0x91A0)}}},
      {"psrlh_15", {{2, halves(0x8000, 0x7FFF, 0xFFFF, 0, 0, 0, 0, 0x8001)}}, {{3, halves(1, 0, 1, 0, 0, 0, 0, 1)}}},
      {"psrah_1", {{2, halves(0x8000, 0x7FFE, 0xFFFF, 2, 0, 0, 0, 0x8001)}},
       {{3, halves(0xC000, 0x3FFF, 0xFFFF, 1, 0, 0, 0, 0xC000)}}},
      {"psllw_31", {{2, words(1, 3, kMin, kAll)}}, {{3, words(kMin, kMin, 0, kMin)}}},
      {"psrlw_4", {{2, words(kMin, kAll, 0x10, 0x12345678)}}, {{3, words(0x08000000, 0x0FFFFFFF, 1, 0x01234567)}}},
      {"psraw_31", {{2, words(kMin, kMax, kAll, 1)}}, {{3, words(kAll, 0, kAll, 0)}}},
      {"psraw_0", {{2, words(kMin, kMax, kAll, 1)}}, {{3, words(kMin, kMax, kAll, 1)}}},
      // Words 0 and 2 of rt, each by the low 5 bits of the same word of rs,
      // sign-extended into the doublewords; words 1 and 3 are ignored.
      {"psllvw", {{2, words(0xAAAAAAAA, 0x40000001, 0x55555555, 3)}, {1, words(kAll, 33, kAll, 30)}},
       {{3, {0xFFFFFFFF80000002, 0xFFFFFFFFC0000000}}}},
      {"psllvw", {{2, words(0, 1, 0, 0x7FFFFFFF)}, {1, words(0, 4, 0, 0)}}, {{3, {0x10, 0x7FFFFFFF}}}},
      {"psrlvw", {{2, words(0xAAAAAAAA, kMin, 0x55555555, kAll)}, {1, words(0, 0, 0, 4)}},
       {{3, {0xFFFFFFFF80000000, 0x0FFFFFFF}}}},
      {"psrlvw", {{2, words(0, kMin, 0, kAll)}, {1, words(0, 1, 0, 32)}}, {{3, {0x40000000, 0xFFFFFFFFFFFFFFFF}}}},
      {"psravw", {{2, words(0xAAAAAAAA, kMin, 0x55555555, 0x7FFFFFF0)}, {1, words(0, 63, 0, 4)}},
       {{3, {0xFFFFFFFFFFFFFFFF, 0x07FFFFFF}}}},
  });
}

// Quad's first member is the high doubleword, so before.high must survive. In the second case,
// word 1 = 0x00010000 has 15 leading zeros, giving 14. Word 0 = 0x80000000 has one leading one,
// giving 0. In the last case, 0xFFFF0000 gives 15 and 0xC0000000 gives 1.
TEST(MmiArithmetic, LeadingBitCountWritesOnlyTheLowDoubleword) {
  const Quad before = {0x1122334455667788, 0x99AABBCCDDEEFF00};
  runCases(table(), {
      // Bits equal to bit 31, less one: 0 and -1 both give 31.
      {"plzcw", {{1, {kAll, uint64_t{kAll} << 32}}, {3, before}}, {{3, {before.high, 0x0000001F0000001F}}}},
      {"plzcw", {{1, {0, 0x0001000080000000}}, {3, before}}, {{3, {before.high, 0x0000000E00000000}}}},
      {"plzcw", {{1, {0, 0x000000017FFFFFFF}}}, {{3, {0, 0x0000001E00000000}}}},
      {"plzcw", {{1, {0, 0xFFFF0000C0000000}}}, {{3, {0, 0x0000000F00000001}}}},
  });
}

}  // namespace
