// The VU micro encoder and decoder against GNU as: the VU0 macro operations
// assembled in tests/fixtures/r5900-asm/vu_macro.s keep the micro encoding
// in bits 0-24, so a macro word w gives the upper word w & 0x01FFFFFF and the
// lower word 0x80000000 | (w & 0x01FFFFFF). Each row's fields are the
// operands written in the assembly source.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/r5900_asm.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"
#include "vu_handlers.h"

namespace {

using namespace vuasm;
using testing_support::AsmTable;
using testing_support::VuUnit;

// Bits 0-24, where a macro word carries the micro encoding; the bits above them are dropped before
// comparing with the encoder.
constexpr uint32_t kMicroBits = 0x01FFFFFF;
// Opcode 0x40 in bits 25-31 is 0x40 << 25 = 0x80000000, the top a micro lower word needs in place
// of the macro bits.
constexpr uint32_t kLowerGroup = 0x80000000;  // opcode 0x40
// Rows put kAny in fd, bc, is or it to skip that field; the other fields are always compared.
constexpr int kAny = -1;                      // a field the operation does not use

// Loads p as the only pair at address 0 of a VU0-sized program and decodes it. One unit serves
// every row of a test, so codeChanged follows each load and decode sees the new pair.
const VuMicro::Pair& decodeAlone(VuUnit& unit, Pair p) {
  unit.load(Program(VuUnit::kVu0Size).at(0, p));
  unit.vu.codeChanged();
  return unit.vu.decode(0);
}

// One upper row: label keys the assembled word and the trace, word is the encoder's output,
// handler is the expected upperName, and the rest are the decoded fields. dest is a lane mask with
// x = 8, y = 4, z = 2 and w = 1, so kX | kW is 9; bc counts x to w as 0 to 3.
struct UpperCase {
  const char* label;
  uint32_t word;
  const char* handler;
  int dest, fs, ft, fd, bc;
};

const UpperCase kUpper[] = {
    {"addbc", upper::addbc(kLaneX, kXyzw, 4, 5, 6), VU_ARITH_NAME(kAdd, kBc, false), 15, 5, 6, 4, 0},
    {"subbc", upper::subbc(kLaneY, kXyz, 4, 5, 6), VU_ARITH_NAME(kSub, kBc, false), 14, 5, 6, 4, 1},
    {"maddbc", upper::maddbc(kLaneZ, kX | kW, 4, 5, 6), VU_ARITH_NAME(kMadd, kBc, false), 9, 5, 6, 4, 2},
    {"msubbc", upper::msubbc(kLaneW, kY, 4, 5, 6), VU_ARITH_NAME(kMsub, kBc, false), 4, 5, 6, 4, 3},
    {"maxbc", upper::maxbc(kLaneX, kZ, 7, 8, 9), VU_ARITH_NAME(kMax, kBc, false), 2, 8, 9, 7, 0},
    {"minibc", upper::minibc(kLaneY, kW, 7, 8, 9), VU_ARITH_NAME(kMin, kBc, false), 1, 8, 9, 7, 1},
    {"mulbc", upper::mulbc(kLaneW, kXyzw, 7, 8, 9), VU_ARITH_NAME(kMul, kBc, false), 15, 8, 9, 7, 3},
    {"mulq", upper::mulq(kXyz, 10, 11), VU_ARITH_NAME(kMul, kQ, false), 14, 11, 0, 10, kAny},
    {"maxi", upper::maxi(kX | kY, 10, 11), VU_ARITH_NAME(kMax, kI, false), 12, 11, 0, 10, kAny},
    {"muli", upper::muli(kZ | kW, 10, 11), VU_ARITH_NAME(kMul, kI, false), 3, 11, 0, 10, kAny},
    {"minii", upper::minii(kX, 10, 11), VU_ARITH_NAME(kMin, kI, false), 8, 11, 0, 10, kAny},
    {"addq", upper::addq(kY, 12, 13), VU_ARITH_NAME(kAdd, kQ, false), 4, 13, 0, 12, kAny},
    {"maddq", upper::maddq(kZ, 12, 13), VU_ARITH_NAME(kMadd, kQ, false), 2, 13, 0, 12, kAny},
    {"addi", upper::addi(kW, 12, 13), VU_ARITH_NAME(kAdd, kI, false), 1, 13, 0, 12, kAny},
    {"maddi", upper::maddi(kXyzw, 12, 13), VU_ARITH_NAME(kMadd, kI, false), 15, 13, 0, 12, kAny},
    {"subq", upper::subq(kX | kZ, 14, 15), VU_ARITH_NAME(kSub, kQ, false), 10, 15, 0, 14, kAny},
    {"msubq", upper::msubq(kY | kW, 14, 15), VU_ARITH_NAME(kMsub, kQ, false), 5, 15, 0, 14, kAny},
    {"subi", upper::subi(kX | kY | kW, 14, 15), VU_ARITH_NAME(kSub, kI, false), 13, 15, 0, 14, kAny},
    {"msubi", upper::msubi(kY | kZ | kW, 14, 15), VU_ARITH_NAME(kMsub, kI, false), 7, 15, 0, 14, kAny},
    {"add", upper::add(kXyzw, 16, 17, 18), VU_ARITH_NAME(kAdd, kFt, false), 15, 17, 18, 16, kAny},
    {"madd", upper::madd(kX | kY, 16, 17, 18), VU_ARITH_NAME(kMadd, kFt, false), 12, 17, 18, 16, kAny},
    {"mul", upper::mul(kZ | kW, 16, 17, 18), VU_ARITH_NAME(kMul, kFt, false), 3, 17, 18, 16, kAny},
    {"max", upper::max(kX, 19, 20, 21), VU_ARITH_NAME(kMax, kFt, false), 8, 20, 21, 19, kAny},
    {"sub", upper::sub(kY, 19, 20, 21), VU_ARITH_NAME(kSub, kFt, false), 4, 20, 21, 19, kAny},
    {"msub", upper::msub(kZ, 19, 20, 21), VU_ARITH_NAME(kMsub, kFt, false), 2, 20, 21, 19, kAny},
    {"opmsub", upper::opmsub(kXyz, 22, 23, 24), "VuMicro::upperGeneric", 14, 23, 24, 22, kAny},
    {"mini", upper::mini(kW, 25, 26, 27), VU_ARITH_NAME(kMin, kFt, false), 1, 26, 27, 25, kAny},
    {"addabc", upper::addabc(kLaneW, kXyzw, 5, 6), VU_ARITH_NAME(kAdd, kBc, true), 15, 5, 6, kAny, 3},
    {"subabc", upper::subabc(kLaneZ, kXyz, 5, 6), VU_ARITH_NAME(kSub, kBc, true), 14, 5, 6, kAny, 2},
    {"maddabc", upper::maddabc(kLaneY, kX | kW, 5, 6), VU_ARITH_NAME(kMadd, kBc, true), 9, 5, 6, kAny, 1},
    {"msubabc", upper::msubabc(kLaneX, kY, 5, 6), VU_ARITH_NAME(kMsub, kBc, true), 4, 5, 6, kAny, 0},
    {"itof0", upper::itof(0, kXyzw, 1, 2), "VuMicro::upperItof<0>", 15, 2, 1, kAny, kAny},
    {"itof4", upper::itof(4, kXyz, 3, 4), "VuMicro::upperItof<4>", 14, 4, 3, kAny, kAny},
    {"itof12", upper::itof(12, kX | kY, 5, 6), "VuMicro::upperItof<12>", 12, 6, 5, kAny, kAny},
    {"itof15", upper::itof(15, kX, 7, 8), "VuMicro::upperItof<15>", 8, 8, 7, kAny, kAny},
    {"ftoi0", upper::ftoi(0, kXyzw, 9, 10), "VuMicro::upperFtoi<0>", 15, 10, 9, kAny, kAny},
    {"ftoi4", upper::ftoi(4, kW, 11, 12), "VuMicro::upperFtoi<4>", 1, 12, 11, kAny, kAny},
    {"ftoi12", upper::ftoi(12, kZ | kW, 13, 14), "VuMicro::upperFtoi<12>", 3, 14, 13, kAny, kAny},
    {"ftoi15", upper::ftoi(15, kY | kZ | kW, 15, 16), "VuMicro::upperFtoi<15>", 7, 16, 15, kAny, kAny},
    {"mulabc", upper::mulabc(kLaneZ, kXyzw, 7, 8), VU_ARITH_NAME(kMul, kBc, true), 15, 7, 8, kAny, 2},
    {"mulaq", upper::mulaq(kXyz, 9), VU_ARITH_NAME(kMul, kQ, true), 14, 9, 0, kAny, kAny},
    {"abs", upper::abs(kXyzw, 10, 11), "VuMicro::upperAbs", 15, 11, 10, kAny, kAny},
    {"mulai", upper::mulai(kX, 12), VU_ARITH_NAME(kMul, kI, true), 8, 12, 0, kAny, kAny},
    {"clip", upper::clipw(13, 14), "VuMicro::upperClip", 14, 13, 14, kAny, kAny},
    {"addaq", upper::addaq(kY, 15), VU_ARITH_NAME(kAdd, kQ, true), 4, 15, 0, kAny, kAny},
    {"maddaq", upper::maddaq(kZ, 15), VU_ARITH_NAME(kMadd, kQ, true), 2, 15, 0, kAny, kAny},
    {"addai", upper::addai(kW, 15), VU_ARITH_NAME(kAdd, kI, true), 1, 15, 0, kAny, kAny},
    {"maddai", upper::maddai(kXyzw, 15), VU_ARITH_NAME(kMadd, kI, true), 15, 15, 0, kAny, kAny},
    {"subaq", upper::subaq(kX | kZ, 16), VU_ARITH_NAME(kSub, kQ, true), 10, 16, 0, kAny, kAny},
    {"msubaq", upper::msubaq(kY | kW, 16), VU_ARITH_NAME(kMsub, kQ, true), 5, 16, 0, kAny, kAny},
    {"subai", upper::subai(kX | kY | kW, 16), VU_ARITH_NAME(kSub, kI, true), 13, 16, 0, kAny, kAny},
    {"msubai", upper::msubai(kY | kZ | kW, 16), VU_ARITH_NAME(kMsub, kI, true), 7, 16, 0, kAny, kAny},
    // GNU as swaps the operands of VADDA and VMSUBA ("vadda.xyzw $ACC, $vf17,
    // $vf18" gives fs 18, ft 17); these two rows follow the assembler.
    {"adda", upper::adda(kXyzw, 18, 17), VU_ARITH_NAME(kAdd, kFt, true), 15, 18, 17, kAny, kAny},
    {"madda", upper::madda(kX | kY, 17, 18), VU_ARITH_NAME(kMadd, kFt, true), 12, 17, 18, kAny, kAny},
    {"mula", upper::mula(kZ | kW, 17, 18), VU_ARITH_NAME(kMul, kFt, true), 3, 17, 18, kAny, kAny},
    {"suba", upper::suba(kX, 19, 20), VU_ARITH_NAME(kSub, kFt, true), 8, 19, 20, kAny, kAny},
    {"msuba", upper::msuba(kY, 20, 19), VU_ARITH_NAME(kMsub, kFt, true), 4, 20, 19, kAny, kAny},
    {"opmula", upper::opmula(kXyz, 21, 22), "VuMicro::upperGeneric", 14, 21, 22, kAny, kAny},
    {"nop", upper::nop(), "VuMicro::upperNop", 0, 0, 0, kAny, kAny},
};

TEST(VuMacroReference, UpperWordsMatchTheAssemblerAndDecode) {
  // The assembled words of the macro fixture, looked up by row label.
  const AsmTable asmTable("vu-macro");
  VuUnit unit(Program(VuUnit::kVu0Size));
  for (const UpperCase& c : kUpper) {
    SCOPED_TRACE(c.label);
    // Keeping only the micro bits turns the macro word into the micro upper word, which must equal
    // the encoder's.
    const uint32_t assembled = asmTable.word(c.label) & kMicroBits;
    EXPECT_EQ(c.word, assembled) << std::hex << "encoder 0x" << c.word << ", assembler 0x" << assembled;
    // Decoded as the upper half in front of a lower NOP, so only the upper decoding is exercised.
    const VuMicro::Pair& p = decodeAlone(unit, pair(assembled, lower::nop()));
    // The handler choice and the field split must match the row, not just the bit pattern.
    EXPECT_STREQ(p.upperName, c.handler);
    EXPECT_EQ(p.dest, c.dest);
    EXPECT_EQ(p.fs, c.fs);
    EXPECT_EQ(p.ft, c.ft);
    if (c.fd != kAny) {
      EXPECT_EQ(p.fd, c.fd);
    }
    if (c.bc != kAny) {
      EXPECT_EQ(p.bc, c.bc);
    }
  }
}

TEST(VuMacroReference, AssemblerSwapsAddaAndMsubaOperands) {
  const AsmTable asmTable("vu-macro");
  // As written in the source: ACC, vf17, vf18 and ACC, vf19, vf20.
  EXPECT_NE(asmTable.word("adda") & kMicroBits, upper::adda(kXyzw, 17, 18));
  EXPECT_NE(asmTable.word("msuba") & kMicroBits, upper::msuba(kY, 19, 20));
  // SUBA, with the same operand form, keeps them.
  EXPECT_EQ(asmTable.word("suba") & kMicroBits, upper::suba(kX, 19, 20));
}

// One lower row: ldest is the dest mask or, for lane-selecting operations, fsf + 4 * ftf; lfs and
// lft are the register fields; waitQ is expected true only for WAITQ.
struct LowerCase {
  const char* label;
  uint32_t word;
  const char* handler;
  int ldest, lfs, lft, is, it, imm;
  bool waitQ;
};

// GNU as sets bit 21 (the unused fsf field) of VSQRT.
constexpr uint32_t kAsSqrtBit = 1u << 21;

// For lane-selecting rows, ldest = fsf + 4 * ftf: div x / y gives 0 + 4 = 4, rsqrt w / x gives 3
// and mtir lane y gives 1. Loads and stores report their address register both as is or it and as
// lfs or lft, e.g. lqi has is = lfs = 6. The integer rows have ldest 0, and only iaddi has a
// nonzero imm, -16.
const LowerCase kLower[] = {
    {"move", lower::move(kXyzw, 1, 2), "VuMicro::lowerMove", 15, 2, 1, kAny, kAny, 0, false},
    {"mr32", lower::mr32(kX | kZ, 3, 4), "VuMicro::lowerGeneric", 10, 4, 3, kAny, kAny, 0, false},
    {"lqi", lower::lqi(kXyzw, 5, 6), "VuMicro::lowerLqi", 15, 6, 5, 6, kAny, 0, false},
    {"sqi", lower::sqi(kY | kW, 7, 8), "VuMicro::lowerSqi", 5, 7, 8, kAny, 8, 0, false},
    {"lqd", lower::lqd(kX | kY, 9, 10), "VuMicro::lowerGeneric", 12, 10, 9, 10, kAny, 0, false},
    {"sqd", lower::sqd(kZ | kW, 11, 12), "VuMicro::lowerGeneric", 3, 11, 12, kAny, 12, 0, false},
    {"div", lower::div(13, kLaneX, 14, kLaneY), "VuMicro::lowerDiv", 4, 13, 14, kAny, kAny, 0, false},
    {"sqrt", lower::sqrt(15, kLaneZ) | kAsSqrtBit, "VuMicro::lowerDiv", 9, 0, 15, kAny, kAny, 0, false},
    {"rsqrt", lower::rsqrt(16, kLaneW, 17, kLaneX), "VuMicro::lowerDiv", 3, 16, 17, kAny, kAny, 0, false},
    {"waitq", lower::waitq(), "VuMicro::lowerNop", 0, 0, 0, kAny, kAny, 0, true},
    {"mtir", lower::mtir(1, 18, kLaneY), "VuMicro::lowerMtir", 1, 18, 1, kAny, 1, 0, false},
    {"mfir", lower::mfir(kXyzw, 19, 2), "VuMicro::lowerMfir", 15, 2, 19, 2, kAny, 0, false},
    {"ilwr", lower::ilwr(kX, 3, 4), "VuMicro::lowerGeneric", 8, 4, 3, 4, 3, 0, false},
    {"iswr", lower::iswr(kW, 5, 6), "VuMicro::lowerGeneric", 1, 6, 5, 6, 5, 0, false},
    {"rnext", lower::rnext(kXyzw, 20), "VuMicro::lowerGeneric", 15, 0, 20, kAny, kAny, 0, false},
    {"rget", lower::rget(kX | kY, 21), "VuMicro::lowerGeneric", 12, 0, 21, kAny, kAny, 0, false},
    {"rinit", lower::rinit(22, kLaneZ), "VuMicro::lowerGeneric", 2, 22, 0, kAny, kAny, 0, false},
    {"rxor", lower::rxor(23, kLaneW), "VuMicro::lowerGeneric", 3, 23, 0, kAny, kAny, 0, false},
    {"iadd", lower::iadd(1, 2, 3), "VuMicro::lowerIadd", 0, 2, 3, 2, 3, 0, false},
    {"isub", lower::isub(4, 5, 6), "VuMicro::lowerInteger", 0, 5, 6, 5, 6, 0, false},
    {"iaddi", lower::iaddi(7, 8, -16), "VuMicro::lowerIaddi", 0, 8, 7, 8, 7, -16, false},
    {"iand", lower::iand(9, 10, 11), "VuMicro::lowerInteger", 0, 10, 11, 10, 11, 0, false},
    {"ior", lower::ior(12, 13, 14), "VuMicro::lowerInteger", 0, 13, 14, 13, 14, 0, false},
};

TEST(VuMacroReference, LowerWordsMatchTheAssemblerAndDecode) {
  const AsmTable asmTable("vu-macro");
  VuUnit unit(Program(VuUnit::kVu0Size));
  for (const LowerCase& c : kLower) {
    SCOPED_TRACE(c.label);
    // ORing in the lower group turns the macro word's micro bits into a complete micro lower word.
    const uint32_t assembled = kLowerGroup | (asmTable.word(c.label) & kMicroBits);
    EXPECT_EQ(c.word, assembled) << std::hex << "encoder 0x" << c.word << ", assembler 0x" << assembled;
    // Decoded as the lower half behind an upper NOP.
    const VuMicro::Pair& p = decodeAlone(unit, pair(upper::nop(), assembled));
    EXPECT_STREQ(p.lowerName, c.handler);
    EXPECT_EQ(p.ldest, c.ldest);
    EXPECT_EQ(p.lfs, c.lfs);
    EXPECT_EQ(p.lft, c.lft);
    if (c.is != kAny) {
      EXPECT_EQ(p.is, c.is);
    }
    if (c.it != kAny) {
      EXPECT_EQ(p.it, c.it);
    }
    // imm is compared on every row; no row here needs P to land, so waitP must be false
    // throughout.
    EXPECT_EQ(p.imm, c.imm);
    EXPECT_EQ(p.waitQ, c.waitQ);
    EXPECT_FALSE(p.waitP);
  }
}

}  // namespace
