// Integer arithmetic, logic, shifts, doubleword operations, HI/LO and the
// multiply and divide cores, on words from the assembler.
#include <gtest/gtest.h>

#include "ee/cpu_cases.h"

namespace {

using namespace testing_support;
using cpu_cases::RegCase;
using cpu_cases::runCases;

constexpr uint64_t kAllOnes = ~uint64_t{0};

const AsmTable& alu() {
  static const AsmTable table("alu");
  return table;
}

TEST(CpuAlu, ArithmeticAndLogic) {
  runCases(alu(), {
      // 32-bit results are sign-extended; ADD, SUB and ADDI wrap without trapping.
      {"add_wraps", {{1, 0x7FFFFFFF}, {2, 1}}, {{3, 0xFFFFFFFF80000000}}},
      {"addu", {{1, 0x123456789ABCDEF0}, {2, 0xFFFFFFFF00000010}}, {{3, 0xFFFFFFFF9ABCDF00}}},
      {"sub_wraps", {{1, 0xFFFFFFFF80000000}, {2, 1}}, {{3, 0x7FFFFFFF}}},
      {"subu", {{1, 5}, {2, 7}}, {{3, 0xFFFFFFFFFFFFFFFE}}},
      {"addi_wraps", {{1, 0xFFFFFFFF80000000}}, {{3, 0x7FFFFFFF}}},
      {"addiu", {{1, 0x7FFFFFFF}}, {{3, 0xFFFFFFFF80007FFE}}},
      {"dadd_wraps", {{1, 0x7FFFFFFFFFFFFFFF}, {2, 1}}, {{3, 0x8000000000000000}}},
      {"daddu", {{1, kAllOnes}, {2, 2}}, {{3, 1}}},
      {"dsub_wraps", {{1, 0x8000000000000000}, {2, 1}}, {{3, 0x7FFFFFFFFFFFFFFF}}},
      {"dsubu", {{1, 0}, {2, 1}}, {{3, kAllOnes}}},
      {"daddi", {{1, 0x100000000}}, {{3, 0xFFFF8000}}},
      {"daddiu", {{1, 0xFFFFFFFF}}, {{3, 0x100000000}}},
      // Compares: signed and unsigned, over all 64 bits.
      {"slt", {{1, kAllOnes}, {2, 1}}, {{3, 1}}},
      {"slt", {{1, 0x100000000}, {2, 0xFFFFFFFF}}, {{3, 0}}},
      {"sltu", {{1, kAllOnes}, {2, 1}}, {{3, 0}}},
      {"sltu", {{1, 1}, {2, kAllOnes}}, {{3, 1}}},
      {"slti", {{1, 0xFFFFFFFFFFFFFFFE}}, {{3, 1}}},
      {"slti", {{1, kAllOnes}}, {{3, 0}}},
      // SLTIU compares against the sign-extended immediate, unsigned.
      {"sltiu", {{1, 5}}, {{3, 1}}},
      {"sltiu", {{1, kAllOnes}}, {{3, 0}}},
      {"sltiu", {{1, 0x10000}}, {{3, 1}}},
      // The logical immediates are zero-extended.
      {"andi", {{1, 0xFFFFFFFFFFFF1234}}, {{3, 0x1234}}},
      {"ori", {{1, 0xFFFFFFFF00000000}}, {{3, 0xFFFFFFFF00008001}}},
      {"xori", {{1, 0x123400000000FFFF}}, {{3, 0x1234000000000000}}},
      {"lui", {{3, 0x55}}, {{3, 0xFFFFFFFF80000000}}},
      {"lui_positive", {}, {{3, 0x7FFF0000}}},
      {"and", {{1, 0xFF00FF00FF00FF00}, {2, 0x0FF00FF00FF00FF0}}, {{3, 0x0F000F000F000F00}}},
      {"or", {{1, 0xFF00FF00FF00FF00}, {2, 0x0FF00FF00FF00FF0}}, {{3, 0xFFF0FFF0FFF0FFF0}}},
      {"xor", {{1, 0xFF00FF00FF00FF00}, {2, 0x0FF00FF00FF00FF0}}, {{3, 0xF0F0F0F0F0F0F0F0}}},
      {"nor", {{1, 0xFF00FF00FF00FF00}, {2, 0x0FF00FF00FF00FF0}}, {{3, 0x000F000F000F000F}}},
      // MOVZ/MOVN test all 64 bits of rt.
      {"movz", {{1, 0x1122334455667788}, {2, 0}, {3, 5}}, {{3, 0x1122334455667788}}},
      {"movz", {{1, 0x1122334455667788}, {2, 0x100000000}, {3, 5}}, {{3, 5}}},
      {"movn", {{1, 0x1122334455667788}, {2, 0x100000000}, {3, 5}}, {{3, 0x1122334455667788}}},
      {"movn", {{1, 0x1122334455667788}, {2, 0}, {3, 5}}, {{3, 5}}},
      // Register 0 stays zero whatever an instruction writes to it.
      {"addiu", {{1, 7}, {0, 0}}, {{0, 0}}},
  });
}

TEST(CpuAlu, Shifts) {
  runCases(alu(), {
      {"sll", {{2, 1}}, {{3, 0xFFFFFFFF80000000}}},
      {"sll_zero", {{2, 0x0000000180000000}}, {{3, 0xFFFFFFFF80000000}}},
      {"srl", {{2, 0xFFFFFFFF80000000}}, {{3, 0x40000000}}},
      {"sra", {{2, 0x80000000}}, {{3, 0xFFFFFFFFF8000000}}},
      // The variable 32-bit shifts use rs & 31, the doubleword ones rs & 63.
      {"sllv", {{2, 3}, {1, 33}}, {{3, 6}}},
      {"srlv", {{2, 0x80000000}, {1, 63}}, {{3, 1}}},
      {"srav", {{2, 0x80000000}, {1, 31}}, {{3, kAllOnes}}},
      {"dsll", {{2, 0x8000000000000001}}, {{3, 0x10}}},
      {"dsrl", {{2, 0x8000000000000010}}, {{3, 0x0800000000000001}}},
      {"dsra", {{2, 0x8000000000000010}}, {{3, 0xF800000000000001}}},
      {"dsll32", {{2, 1}}, {{3, 0x8000000000000000}}},
      {"dsrl32", {{2, 0x8000000000000000}}, {{3, 1}}},
      {"dsra32", {{2, 0x8000000000000000}}, {{3, 0xFFFFFFFF80000000}}},
      {"dsllv", {{2, 1}, {1, 127}}, {{3, 0x8000000000000000}}},
      {"dsrlv", {{2, 0x8000000000000000}, {1, 127}}, {{3, 1}}},
      {"dsrav", {{2, 0x8000000000000000}, {1, 63}}, {{3, kAllOnes}}},
  });
}

TEST(CpuAlu, HiLoAndShiftAmountMoves) {
  runCases(alu(), {
      // The plain moves use lane 0; lane 1 belongs to the second pipeline.
      {"mfhi", {{kHi, 0x1122334455667788}, {kHi1, 0xAA}}, {{3, 0x1122334455667788}}},
      {"mthi", {{1, 0x8877665544332211}, {kHi1, 0xAA}}, {{kHi, 0x8877665544332211}, {kHi1, 0xAA}}},
      {"mflo", {{kLo, 0x1122334455667788}, {kLo1, 0xAA}}, {{3, 0x1122334455667788}}},
      {"mtlo", {{1, 0x8877665544332211}, {kLo1, 0xAA}}, {{kLo, 0x8877665544332211}, {kLo1, 0xAA}}},
      {"mfsa", {{kSa, 0x78}}, {{3, 0x78}}},
      {"mtsa", {{1, 0xFFFFFFFF00000050}}, {{kSa, 0x50}}},
      // SA holds bits: (rs ^ imm) & 15 bytes, (rs ^ imm) & 7 halfwords.
      {"mtsab", {{1, 0x05}}, {{kSa, 48}}},
      {"mtsah", {{1, 0x02}}, {{kSa, 112}}},
  });
}

TEST(CpuAlu, MultiplyAndDivide) {
  runCases(alu(), {
      // Products of the low words; LO and HI sign-extended; rd gets LO.
      {"mult", {{1, 0xFFFFFFFF}, {2, 5}}, {{kLo, 0xFFFFFFFFFFFFFFFB}, {kHi, kAllOnes}, {3, 0xFFFFFFFFFFFFFFFB}}},
      {"mult", {{1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}}, {{kLo, 1}, {kHi, 0x3FFFFFFF}, {3, 1}}},
      {"mult", {{1, 0x100000002}, {2, 0x100000003}, {kLo1, 0xAB}}, {{kLo, 6}, {kHi, 0}, {kLo1, 0xAB}}},
      {"multu", {{1, 0xFFFFFFFF}, {2, 0xFFFFFFFF}}, {{kLo, 1}, {kHi, 0xFFFFFFFFFFFFFFFE}, {3, 1}}},
      {"mult_no_rd", {{1, 3}, {2, 4}, {3, 0x99}}, {{kLo, 12}, {kHi, 0}, {3, 0x99}}},
      // DIV: quotient in LO, remainder in HI, truncating; no fault for the
      // two cases the divider cannot answer.
      {"div", {{1, 0x80000000}, {2, 0xFFFFFFFF}}, {{kLo, 0xFFFFFFFF80000000}, {kHi, 0}}},
      {"div", {{1, 0xFFFFFFFB}, {2, 0}}, {{kLo, 1}, {kHi, 0xFFFFFFFFFFFFFFFB}}},
      {"div", {{1, 5}, {2, 0}}, {{kLo, kAllOnes}, {kHi, 5}}},
      {"div", {{1, 0xFFFFFFF9}, {2, 2}, {kHi1, 0xCD}}, {{kLo, 0xFFFFFFFFFFFFFFFD}, {kHi, kAllOnes}, {kHi1, 0xCD}}},
      {"div", {{1, 7}, {2, 0xFFFFFFFE}}, {{kLo, 0xFFFFFFFFFFFFFFFD}, {kHi, 1}}},
      {"divu", {{1, 5}, {2, 0}}, {{kLo, kAllOnes}, {kHi, 5}}},
      {"divu", {{1, 0x80000000}, {2, 0xFFFFFFFF}}, {{kLo, 0}, {kHi, 0xFFFFFFFF80000000}}},
      {"divu", {{1, 0xFFFFFFFF}, {2, 2}}, {{kLo, 0x7FFFFFFF}, {kHi, 1}}},
  });
}

// The second pipeline (lane 1) and multiply-accumulate, whose opcodes are
// multimedia instructions, through the cores directly.
TEST(CpuAlu, MultiplyCoreOnLaneOneAndAccumulate) {
  struct Case {
    int half;
    bool isSigned;
    bool accumulate;
    uint64_t rs, rt, hi, lo;
    uint64_t wantHi, wantLo;
  };
  const Case cases[] = {
      {1, true, false, 0xFFFFFFFF, 5, 0, 0, kAllOnes, 0xFFFFFFFFFFFFFFFB},
      {1, false, false, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFFFFFFFFFE, 1},
      // HI:LO low words (0x1:FFFFFFFF) + 1 carries into HI.
      {1, true, true, 1, 1, 1, 0xFFFFFFFF, 2, 0},
      // Only the low words of HI and LO take part in the sum.
      {1, true, true, 0xFFFFFFFE, 5, 0xABCD000000000000, 0x1234000000000005, kAllOnes, 0xFFFFFFFFFFFFFFFB},
      {0, false, true, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0},
  };
  EeMachine m;
  for (const Case& c : cases) {
    m.s = CpuState{};
    m.s.gpr[1].ud[0] = c.rs;
    m.s.gpr[2].ud[0] = c.rt;
    m.s.hi.ud[c.half] = c.hi;
    m.s.lo.ud[c.half] = c.lo;
    m.s.hi.ud[1 - c.half] = 0x77;
    m.s.lo.ud[1 - c.half] = 0x66;
    m.cpu.mult(c.half, 1, 2, 3, c.isSigned, c.accumulate);
    EXPECT_EQ(m.s.hi.ud[c.half], c.wantHi) << c.half << " " << c.rs << " " << c.rt;
    EXPECT_EQ(m.s.lo.ud[c.half], c.wantLo);
    EXPECT_EQ(m.s.gpr[3].ud[0], c.wantLo);
    EXPECT_EQ(m.s.hi.ud[1 - c.half], 0x77u);
    EXPECT_EQ(m.s.lo.ud[1 - c.half], 0x66u);
  }
}

TEST(CpuAlu, DivideCoreOnLaneOne) {
  struct Case {
    bool isSigned;
    uint64_t rs, rt;
    uint64_t wantLo, wantHi;
  };
  const Case cases[] = {
      {true, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFF80000000, 0},
      {true, 0xFFFFFFFB, 0, 1, 0xFFFFFFFFFFFFFFFB},
      {true, 100, 7, 14, 2},
      {false, 5, 0, kAllOnes, 5},
      {false, 0xFFFFFFF0, 0x10, 0x0FFFFFFF, 0},
  };
  EeMachine m;
  for (const Case& c : cases) {
    m.s = CpuState{};
    m.s.gpr[1].ud[0] = c.rs;
    m.s.gpr[2].ud[0] = c.rt;
    m.cpu.div(1, 1, 2, c.isSigned);
    EXPECT_EQ(m.s.lo.ud[1], c.wantLo) << c.rs << " / " << c.rt;
    EXPECT_EQ(m.s.hi.ud[1], c.wantHi) << c.rs << " / " << c.rt;
    EXPECT_EQ(m.s.lo.ud[0], 0u);
    EXPECT_EQ(m.s.hi.ud[0], 0u);
  }
}

// Against a plain 64-bit reference over a spread of operands: DIV and DIVU
// away from the two special cases, MULT and MULTU everywhere.
TEST(CpuAlu, MultiplyAndDivideMatchAReference) {
  const uint32_t values[] = {0, 1, 2, 3, 7, 0x7F, 0x80, 0xFFFF, 0x10000, 0x12345678, 0x7FFFFFFF,
                             0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0xDEADBEEF};
  EeMachine m;
  auto sext = [](uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); };
  for (uint32_t a : values) {
    for (uint32_t b : values) {
      m.s.gpr[1].ud[0] = 0xAAAA000000000000 | a;
      m.s.gpr[2].ud[0] = 0x5555000000000000 | b;
      m.cpu.mult(0, 1, 2, 3, true, false);
      const int64_t sp = int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
      EXPECT_EQ(m.s.lo.ud[0], sext(static_cast<uint32_t>(sp)));
      EXPECT_EQ(m.s.hi.ud[0], sext(static_cast<uint32_t>(static_cast<uint64_t>(sp) >> 32)));
      m.cpu.mult(0, 1, 2, 3, false, false);
      const uint64_t up = uint64_t{a} * b;
      EXPECT_EQ(m.s.lo.ud[0], sext(static_cast<uint32_t>(up)));
      EXPECT_EQ(m.s.hi.ud[0], sext(static_cast<uint32_t>(up >> 32)));
      if (b == 0) continue;
      m.cpu.div(0, 1, 2, false);
      EXPECT_EQ(m.s.lo.ud[0], sext(a / b));
      EXPECT_EQ(m.s.hi.ud[0], sext(a % b));
      if (a == 0x80000000 && b == 0xFFFFFFFF) continue;
      m.cpu.div(0, 1, 2, true);
      const int64_t sa = static_cast<int32_t>(a);
      const int64_t sb = static_cast<int32_t>(b);
      EXPECT_EQ(m.s.lo.ud[0], sext(static_cast<uint32_t>(sa / sb)));
      EXPECT_EQ(m.s.hi.ud[0], sext(static_cast<uint32_t>(sa % sb)));
    }
  }
}

}  // namespace
