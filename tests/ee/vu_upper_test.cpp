// VU upper operations against hand-computed bit patterns: every family under
// both rounding modes (to nearest, as COP2 macro mode runs, and toward zero,
// as micro programs run), the store rule with its clamping, the MAC flags,
// CLIP, the undefined words and the MAC rule of the status register.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/format.h"
#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "ee/vu_types.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;
using Quad = std::array<uint32_t, 4>;

// Single-precision IEEE-754 bit patterns, compared as raw words so that the sign of zero, NaN
// payloads and clamped maxima all count.
constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000, kHalf = 0x3F000000;
constexpr uint32_t kMinusOne = 0xBF800000, kMinusTwo = 0xC0000000, kMinusThree = 0xC0400000;
constexpr uint32_t kZero = 0, kMinusZero = 0x80000000;
constexpr uint32_t kNaN = 0x7FC00000, kInf = 0x7F800000, kMinusInf = 0xFF800000;
constexpr uint32_t kMax = 0x7F7FFFFF, kMinusMax = 0xFF7FFFFF;
// Lane values that no operation here produces. A lane still holding its sentinel afterwards shows
// that the dest mask skipped it. Cases use it for acc by default, and Machine puts it in fd.
constexpr Quad kSentinel = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
// Machine presets vi[17] to this value, and UpperCase uses it as the default mac. A row that gives
// no mac therefore asserts that no MAC value was written.
constexpr uint32_t kOldMac = 0xFF;  // vi[17] before: an operation without flags leaves it

constexpr uint32_t kFs = 1, kFt = 2, kFd = 3;

// Selects whether underRounding holds a TowardZeroRounding guard around the operation.
enum class Rounding { kNearest, kTowardZero };
// Names the register checkCase reads back. kVf0 is for words whose fd is vf0, where the result
// must be discarded and vf0 must stay {0, 0, 0, 1.0}.
enum class Target { kVfFd, kVfFt, kAcc, kVf0 };

// Converts between the lane view of u128 and std::array, so results compare with EXPECT_EQ and
// cases can be written as brace lists.
Quad quad(const u128& v) { return {v.uw[0], v.uw[1], v.uw[2], v.uw[3]}; }
u128 toU128(const Quad& q) { return {.uw = {q[0], q[1], q[2], q[3]}}; }

// One upper word run alone with fs = vf1, ft = vf2, fd = vf3 (or vf0).
struct UpperCase {
  // Goes into the SCOPED_TRACE, together with the rounding mode.
  const char* label;
  // The encoded upper instruction. Machine pairs it with a lower NOP at address 0.
  uint32_t word;
  Target target;
  Quad fs, ft;
  // Rows initialise the fields in declaration order: label, word, target, fs, ft, acc, i, q,
  // nearest, towardZero, mac.
  Quad acc = kSentinel;
  // Loaded into vi[kVuI] and vi[kVuQ] for the i- and q-operand forms. For example, ADDq adds q =
  // 0.5 to 1.0, giving 0x3FC00000.
  uint32_t i = 0, q = 0;
  Quad nearest{}, towardZero{};  // the target register afterwards
  uint32_t mac = kOldMac;        // vi[17] once the flags have settled
};

// Builds a VU0-sized program with the case's word at address 0 and loads every register the word
// can read or write before it runs.
struct Machine {
  explicit Machine(const UpperCase& c) : unit(Program(VuUnit::kVu0Size).at(0, vuasm::pair(c.word, lower::nop()))) {
    unit.vf[kFs] = toU128(c.fs);
    unit.vf[kFt] = toU128(c.ft);
    // fd gets sentinels only when fd is the target, so that lanes outside dest show up as
    // unchanged. When the target is vf0, fd is not touched.
    if (c.target == Target::kVfFd) unit.vf[kFd] = toU128(kSentinel);
    unit.acc = toU128(c.acc);
    unit.vi[kVuI] = c.i;
    unit.vi[kVuQ] = c.q;
    unit.vi[17] = kOldMac;
  }
  // Decodes address 0 and returns the pair record that holds the handler (upperOp) and the flags
  // decision.
  const VuMicro::Pair& pair() { return unit.vu.decode(0); }
  Quad target(Target t) {
    switch (t) {
      case Target::kVfFd: return quad(unit.vf[kFd]);
      case Target::kVfFt: return quad(unit.vf[kFt]);
      case Target::kAcc: return quad(unit.acc);
      case Target::kVf0: return quad(unit.vf[0]);
    }
    // Reached only if t holds a value outside the enum, since the switch covers all four targets.
    return {};
  }
  VuUnit unit;
};

// Runs fn under the rounding mode.
template <typename Fn>
void underRounding(Rounding rounding, Fn fn) {
  // The guard lives until underRounding returns, so toward-zero rounding covers the whole of fn()
  // and nothing after it.
  std::optional<TowardZeroRounding> guard;
  if (rounding == Rounding::kTowardZero) guard.emplace();
  fn();
}

// In mac, bits 7 to 4 are the sign flags and bits 3 to 0 the zero flags, for x, y, z and w in that
// order. In the MUL overflow row, y is negative and w is zero, so mac is 0x40 | 0x01 = 0x41. In
// the rounding ADD row, x is 1.0 + 1.5 * 2^-24, which is 0.75 of an ulp (2^-23) above 1.0. Nearest
// rounding gives 0x3F800001; toward-zero gives 1.0.
const UpperCase kCases[] = {
    {"ADD x into vf0 writes nothing but flags", upper::add(kX, 0, kFs, kFt), Target::kVf0,
     {kOne, kOne, kOne, kOne}, {kMinusThree, 0, 0, 0}, kSentinel, 0, 0,
     {0, 0, 0, kOne}, {0, 0, 0, kOne}, 0x80},
    {"ADD rounds by the mode", upper::add(kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {kOne, kOne, kOne, kMinusOne}, {0x33C00000, 0x33800000, 0x34000000, 0xB3C00000}, kSentinel, 0, 0,
     {0x3F800001, kOne, 0x3F800001, 0xBF800001}, {kOne, kOne, 0x3F800001, kMinusOne}, 0x10},
    {"MUL overflow stores the largest float, no sign or zero flag", upper::mul(kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {0x7F000000, 0xFF000000, 0x7F000000, kOne}, {kTwo, kTwo, kOne, kZero}, kSentinel, 0, 0,
     {kMax, kMinusMax, 0x7F000000, kZero}, {kMax, kMinusMax, 0x7F000000, kZero}, 0x41},
    {"MUL giving -0.0 sets the zero flag only", upper::mul(kX, kFd, kFs, kFt), Target::kVfFd,
     {kMinusOne, 0, 0, 0}, {kZero, 0, 0, 0}, kSentinel, 0, 0,
     {kMinusZero, kSentinel[1], kSentinel[2], kSentinel[3]}, {kMinusZero, kSentinel[1], kSentinel[2], kSentinel[3]},
     0x08},
    {"ADD keeps a NaN without flags and clamps infinity", upper::add(kX | kY, kFd, kFs, kFt), Target::kVfFd,
     {kNaN, kInf, 0, 0}, {kOne, kOne, 0, 0}, kSentinel, 0, 0,
     {kNaN, kMax, kSentinel[2], kSentinel[3]}, {kNaN, kMax, kSentinel[2], kSentinel[3]}, 0x00},
    {"MAX keeps fs's NaN, the number against a NaN operand, and fs of two zeros", upper::max(kXyzw, kFd, kFs, kFt),
     Target::kVfFd, {kNaN, kOne, kZero, kMinusZero}, {kOne, kNaN, kMinusZero, kZero}, kSentinel, 0, 0,
     {kNaN, kOne, kZero, kMinusZero}, {kNaN, kOne, kZero, kMinusZero}},
    {"MINI likewise", upper::mini(kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {kNaN, kOne, kZero, kMinusZero}, {kOne, kNaN, kMinusZero, kZero}, kSentinel, 0, 0,
     {kNaN, kOne, kZero, kMinusZero}, {kNaN, kOne, kZero, kMinusZero}},
    {"MAXi takes the larger, clamps infinity", upper::maxi(kXyzw, kFd, kFs), Target::kVfFd,
     {kOne, kNaN, kThree, kInf}, {}, kSentinel, kTwo, 0,
     {kTwo, kNaN, kThree, kMax}, {kTwo, kNaN, kThree, kMax}},
    {"MINIbc against a NaN lane keeps fs", upper::minibc(kLaneZ, kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {kOne, kMinusInf, kMinusZero, kNaN}, {kZero, kZero, kNaN, kZero}, kSentinel, 0, 0,
     {kOne, kMinusMax, kMinusZero, kNaN}, {kOne, kMinusMax, kMinusZero, kNaN}},
    {"SUBbc broadcasts ft.w", upper::subbc(kLaneW, kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {kOne, kTwo, kZero, kMinusOne}, {0, 0, 0, kOne}, kSentinel, 0, 0,
     {kZero, kOne, kMinusOne, kMinusTwo}, {kZero, kOne, kMinusOne, kMinusTwo}, 0x38},
    {"ADDq", upper::addq(kX, kFd, kFs), Target::kVfFd, {kOne, 0, 0, 0}, {}, kSentinel, 0, kHalf,
     {0x3FC00000, kSentinel[1], kSentinel[2], kSentinel[3]}, {0x3FC00000, kSentinel[1], kSentinel[2], kSentinel[3]},
     0x00},
    {"MADD rounds the product, then the sum", upper::madd(kX, kFd, kFs, kFt), Target::kVfFd,
     {0x3F800800, 0, 0, 0}, {0x3F800800, 0, 0, 0}, {0xBF801000, 0, 0, 0}, 0, 0,
     {kZero, kSentinel[1], kSentinel[2], kSentinel[3]}, {kZero, kSentinel[1], kSentinel[2], kSentinel[3]}, 0x08},
    {"MSUB subtracts the rounded product", upper::msub(kX | kY, kFd, kFs, kFt), Target::kVfFd,
     {0x3F800800, kTwo, 0, 0}, {0x3F800800, kThree, 0, 0}, {0x3F801000, kOne, 0, 0}, 0, 0,
     {kZero, 0xC0A00000, kSentinel[2], kSentinel[3]}, {kZero, 0xC0A00000, kSentinel[2], kSentinel[3]}, 0x48},
    {"MULAi writes the accumulator's dest lanes", upper::mulai(kX | kY, kFs), Target::kAcc,
     {0x3FC00000, kMinusTwo, kOne, kOne}, {}, kSentinel, kTwo, 0,
     {kThree, 0xC0800000, kSentinel[2], kSentinel[3]}, {kThree, 0xC0800000, kSentinel[2], kSentinel[3]}, 0x40},
    {"OPMSUB with dest xyz keeps w", upper::opmsub(kXyz, kFd, kFs, kFt), Target::kVfFd,
     {kOne, kTwo, kThree, 0x40800000}, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000},
     {0x41200000, 0x41A00000, 0x41F00000, 0x42200000}, 0, 0,
     {0xC0800000, 0x40A00000, 0x41C00000, kSentinel[3]}, {0xC0800000, 0x40A00000, 0x41C00000, kSentinel[3]}, 0x80},
    {"OPMSUB with dest xyzw writes +0.0 to w", upper::opmsub(kXyzw, kFd, kFs, kFt), Target::kVfFd,
     {kOne, kTwo, kThree, 0x40800000}, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000},
     {0x41200000, 0x41A00000, 0x41F00000, 0x42200000}, 0, 0,
     {0xC0800000, 0x40A00000, 0x41C00000, kZero}, {0xC0800000, 0x40A00000, 0x41C00000, kZero}, 0x81},
    {"OPMULA with dest xyzw", upper::opmula(kXyzw, kFs, kFt), Target::kAcc,
     {kOne, kTwo, kThree, 0x40800000}, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000}, kSentinel, 0, 0,
     {0x41600000, 0x41700000, 0x40C00000, kZero}, {0x41600000, 0x41700000, 0x40C00000, kZero}, 0x01},
    {"OPMULA with dest xyz keeps w", upper::opmula(kXyz, kFs, kFt), Target::kAcc,
     {kOne, kTwo, kThree, 0x40800000}, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000}, kSentinel, 0, 0,
     {0x41600000, 0x41700000, 0x40C00000, kSentinel[3]}, {0x41600000, 0x41700000, 0x40C00000, kSentinel[3]}, 0x00},
    {"FTOI0 saturates; NaN gives the lowest integer", upper::ftoi(0, kXyzw, kFt, kFs), Target::kVfFt,
     {0x4F32D05E, 0xCF32D05E, 0xBFC00000, kNaN}, kSentinel, kSentinel, 0, 0,
     {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000}, {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000}},
    {"FTOI4 scales first; 2^31 saturates, -2^31 fits", upper::ftoi(4, kXyzw, kFt, kFs), Target::kVfFt,
     {0x3F840000, kMinusZero, 0x4D000000, 0xCD000000}, kSentinel, kSentinel, 0, 0,
     {16, 0, 0x7FFFFFFF, 0x80000000}, {16, 0, 0x7FFFFFFF, 0x80000000}},
    {"FTOI12 and infinities", upper::ftoi(12, kXyz, kFt, kFs), Target::kVfFt,
     {0xBF400000, kInf, kMinusInf, kOne}, kSentinel, kSentinel, 0, 0,
     {0xFFFFF400, 0x7FFFFFFF, 0x80000000, kSentinel[3]}, {0xFFFFF400, 0x7FFFFFFF, 0x80000000, kSentinel[3]}},
    {"FTOI15 by dest", upper::ftoi(15, kX | kW, kFt, kFs), Target::kVfFt,
     {kHalf, kOne, kOne, kMinusOne}, kSentinel, kSentinel, 0, 0,
     {0x4000, kSentinel[1], kSentinel[2], 0xFFFF8000}, {0x4000, kSentinel[1], kSentinel[2], 0xFFFF8000}},
    {"ITOF15 of the largest integer rounds by the mode", upper::itof(15, kXyzw, kFt, kFs), Target::kVfFt,
     {0x7FFFFFFF, 0x8000, 0xFFFF8000, 0}, kSentinel, kSentinel, 0, 0,
     {0x47800000, kOne, kMinusOne, kZero}, {0x477FFFFF, kOne, kMinusOne, kZero}},
    {"ITOF0 rounds by the mode", upper::itof(0, kXyzw, kFt, kFs), Target::kVfFt,
     {0x7FFFFFFF, 16777217, 16777219, 0xFFFFFFFF}, kSentinel, kSentinel, 0, 0,
     {0x4F000000, 0x4B800000, 0x4B800002, kMinusOne}, {0x4EFFFFFF, 0x4B800000, 0x4B800001, kMinusOne}},
    {"ITOF4 and ITOF12 by dest", upper::itof(4, kY, kFt, kFs), Target::kVfFt,
     {0, 0x18, 0, 0}, kSentinel, kSentinel, 0, 0,
     {kSentinel[0], 0x3FC00000, kSentinel[2], kSentinel[3]}, {kSentinel[0], 0x3FC00000, kSentinel[2], kSentinel[3]}},
    {"ITOF12", upper::itof(12, kZ, kFt, kFs), Target::kVfFt,
     {0, 0, 0xFFFFF800, 0}, kSentinel, kSentinel, 0, 0,
     {kSentinel[0], kSentinel[1], 0xBF000000, kSentinel[3]}, {kSentinel[0], kSentinel[1], 0xBF000000, kSentinel[3]}},
    {"ABS of -infinity is the largest float; NaN loses its sign", upper::abs(kXyzw, kFt, kFs), Target::kVfFt,
     {kMinusInf, kMinusZero, kMinusOne, 0xFFC00000}, kSentinel, kSentinel, 0, 0,
     {kMax, kZero, kOne, kNaN}, {kMax, kZero, kOne, kNaN}},
};

// Runs one case in one rounding mode, through either the handler that decode chose or
// VuMicro::upperGeneric. It then checks the error text, the target, vi[17], the untouched operands
// and vf0.
void checkCase(const UpperCase& c, Rounding rounding, bool generic) {
  Machine m(c);
  const VuMicro::Pair& p = m.pair();
  // The decoded pair's flags decision must agree with what the raw word reports. If it differs,
  // the mac comparison below would mean nothing, so the case stops here.
  ASSERT_EQ(p.flags, vu::UpperWord{c.word}.setsFlags());
  const Quad expected = rounding == Rounding::kNearest ? c.nearest : c.towardZero;
  // The evaluator is chosen inside the lambda, so only the operation itself runs under the
  // rounding guard.
  underRounding(rounding, [&] { (generic ? VuMicro::upperGeneric : p.upperOp)(m.unit.vu, p); });
  EXPECT_EQ(m.unit.vu.error_, "");
  EXPECT_EQ(m.target(c.target), expected);
  // vi[17] is read only after settleFlags(true). A case whose operation sets flags would otherwise
  // still show kOldMac.
  m.unit.vu.settleFlags(true);
  EXPECT_EQ(m.unit.vi[17], c.mac);
  // Operands the operation does not write stay as they were.
  if (c.target != Target::kVfFt) {
    EXPECT_EQ(quad(m.unit.vf[kFt]), c.ft);
  }
  if (c.target != Target::kAcc) {
    EXPECT_EQ(quad(m.unit.acc), c.acc);
  }
  // vf0 must still read {0, 0, 0, 1.0}. This is what makes the row that adds into vf0 a real
  // check.
  EXPECT_EQ(quad(m.unit.vf[0]), (Quad{0, 0, 0, kOne}));
}

// Each row runs twice, once per rounding mode, so every row holds two expectations.
TEST(VuUpper, EveryFamilyGivesItsBitPatternsUnderBothRoundingModes) {
  for (const UpperCase& c : kCases) {
    for (Rounding rounding : {Rounding::kNearest, Rounding::kTowardZero}) {
      SCOPED_TRACE(testing::Message() << c.label << (rounding == Rounding::kNearest ? " (nearest)" : " (toward zero)"));
      checkCase(c, rounding, false);
    }
  }
}

// The same table and modes, run through upperGeneric. The generic path must produce bit-identical
// results and flags.
TEST(VuUpper, TheGenericEvaluatorGivesTheSamePatterns) {
  for (const UpperCase& c : kCases) {
    for (Rounding rounding : {Rounding::kNearest, Rounding::kTowardZero}) {
      SCOPED_TRACE(testing::Message() << c.label << (rounding == Rounding::kNearest ? " (nearest)" : " (toward zero)"));
      checkCase(c, rounding, true);
    }
  }
}

TEST(VuUpper, NoFlagWorkWithoutReaders) {
  // ADD overwritten at once by MUL: the record says no flags, nothing is queued.
  VuUnit unit(Program(VuUnit::kVu0Size).at(0, {pair(upper::add(kXyzw, kFd, kFs, kFt), lower::nop()),
                                               pair(upper::mul(kXyzw, 4, kFs, kFt), lower::nop())}));
  // Only fs is loaded. The result of four ones shows that ADD still computes its value when decode
  // has dropped its flags.
  unit.vf[kFs] = toU128({kOne, kOne, kOne, kOne});
  const VuMicro::Pair& p = unit.vu.decode(0);
  // decode must have judged ADD's flags unneeded, because the MUL that follows immediately
  // replaces them.
  ASSERT_FALSE(p.flags);
  p.upperOp(unit.vu, p);
  EXPECT_EQ(quad(unit.vf[kFd]), (Quad{kOne, kOne, kOne, kOne}));
  // No pending-flag slot became valid, so the dropped flags left no queued work behind.
  for (const VuMicro::FlagSlot& slot : unit.vu.pendingFlags_) EXPECT_FALSE(slot.valid);
}

TEST(VuUpper, ClipShiftsSixJudgementsIntoTwentyFourBits) {
  VuUnit unit(Program(VuUnit::kVu0Size).at(0, pair(upper::clipw(kFs, kFt), lower::nop())));
  // Each CLIP shifts vi[18] left six bits, keeps the low 24, and puts its judgements in bits 0 to
  // 5. Those bits are, in order: x above +|w|, x below -|w|, y above, y below, z above, z below.
  unit.vi[18] = 0xFFFFFF;
  unit.vf[kFt] = toU128({kOne, kOne, kOne, kMinusTwo});  // compared against +-2.0
  const VuMicro::Pair& p = unit.vu.decode(0);
  // decode must have picked the dedicated CLIP handler rather than a general one.
  ASSERT_STREQ(p.upperName, "VuMicro::upperClip");
  unit.vf[kFs] = toU128({kThree, kMinusThree, kOne, 0x42C80000});  // x > w, y < -w; w not judged
  p.upperOp(unit.vu, p);
  // 0xFFFFFF shifted and cut to 24 bits is 0xFFFFC0. x above adds bit 0 and y below adds bit 3,
  // giving 0x09.
  EXPECT_EQ(unit.vi[18], 0xFFFFC9u);
  unit.vf[kFs] = toU128({0xC0200000, 0x40200000, kTwo, kNaN});  // x < -w, y > w; 2.0 is not beyond
  p.upperOp(unit.vu, p);
  // 0xFFFFC9 shifted gives 0xFFF240. x below adds bit 1 and y above adds bit 2, giving 0x06.
  // Equality with w does not set a bit.
  EXPECT_EQ(unit.vi[18], 0xFFF246u);
  unit.vf[kFs] = toU128({kNaN, kMinusTwo, 0xC0400001, 0});  // NaN is never beyond; z < -w
  // The generic evaluator continues the same history. 0xFFF246 shifted gives 0xFC9180, and z below
  // adds bit 5, giving 0x20.
  VuMicro::upperGeneric(unit.vu, p);
  EXPECT_EQ(unit.vi[18], 0xFC91A0u);
  EXPECT_EQ(unit.vi[17], 0u);  // no MAC flags
  for (const VuMicro::FlagSlot& slot : unit.vu.pendingFlags_) EXPECT_FALSE(slot.valid);
}

// Undefined upper words: the error text with the word, no register written.
TEST(VuUpper, UndefinedWordsStopWithTheirTextAndWriteNothing) {
  std::vector<uint32_t> words;
  // Covers funct values 0x30 to 0x3B, then special index 0x2B and every special index from 0x30 to
  // 0x7F.
  for (uint32_t funct = 0x30; funct <= 0x3B; ++funct) words.push_back(upper::byFunct(funct, kXyzw, kFd, kFs, kFt));
  words.push_back(upper::special(0x2B, kXyzw, kFs, kFt));
  for (uint32_t index = 0x30; index < 0x80; ++index) words.push_back(upper::special(index, kXyzw, kFs, kFt));
  for (uint32_t word : words) {
    SCOPED_TRACE(testing::Message() << std::hex << word);
    VuUnit unit(Program(VuUnit::kVu0Size).at(0, pair(word, lower::nop())));
    // Every vf and vi register from 1 up gets a distinct value, so that a write of any value to
    // any of them is detected.
    for (uint32_t r = 1; r < 32; ++r) unit.vf[r] = toU128({r, r + 1, r + 2, r + 3});
    for (uint32_t r = 1; r < 32; ++r) unit.vi[r] = r * 3;
    unit.acc = toU128(kSentinel);
    const auto vfBefore = unit.vf;
    const auto viBefore = unit.vi;
    const VuMicro::Pair& p = unit.vu.decode(0);
    p.upperOp(unit.vu, p);
    // The message must carry the word as eight upper-case hex digits.
    EXPECT_EQ(unit.vu.error_, text::format("upper instruction 0x{:08X}", word));
    for (uint32_t r = 0; r < 32; ++r) EXPECT_EQ(quad(unit.vf[r]), quad(vfBefore[r])) << "vf" << r;
    EXPECT_EQ(unit.vi, viBefore);
    EXPECT_EQ(quad(unit.acc), kSentinel);
    // Settling flags afterwards must still leave every vi unchanged, so an undefined word queues
    // no flag results either.
    unit.vu.settleFlags(true);
    EXPECT_EQ(unit.vi, viBefore);
  }
}

TEST(VuUpper, WriteMacSetsZeroAndSignAndAccumulatesTheStickyBits) {
  struct Case {
    uint32_t status, mac, after;
  };
  // writeMac copies mac into vi[17]. In the status word it sets bit 0 if any zero flag is set (mac
  // & 0x0F) and bit 1 if any sign flag is set (mac & 0xF0), and ORs bits 0 and 1 into the sticky
  // bits 6 and 7. Bits 2 and 3 are cleared and every other bit is kept. Example: 0xFFFFF00C with
  // mac 0x10 gives 0xFFFFF000 | 0x2 | 0x80 = 0xFFFFF082.
  const Case cases[] = {
      {0x000, 0x00, 0x000},
      {0x000, 0x80, 0x082},          // sign, sticky sign
      {0x000, 0x0F, 0x041},          // zero, sticky zero
      {0x00F, 0x00, 0x000},          // bits 0-3 cleared, 2 and 3 included
      {0x030, 0xFF, 0x0F3},          // bits 4 and 5 kept
      {0xC00, 0x01, 0xC41},          // bits 10 and 11 kept
      {0x3C0, 0x00, 0x3C0},          // sticky bits 6-9 stay once set
      {0xFFFFF00C, 0x10, 0xFFFFF082},  // higher bits kept
  };
  for (const Case& c : cases) {
    // A zeroed array of 32 words with only the status set, so that any other change writeMac made
    // would show in vi[17] or vi[16].
    std::array<uint32_t, 32> vi{};
    vi[16] = c.status;
    vuops::writeMac(vi.data(), c.mac);
    EXPECT_EQ(vi[17], c.mac);
    EXPECT_EQ(vi[16], c.after) << std::hex << c.status << " " << c.mac;
  }
}

}  // namespace
