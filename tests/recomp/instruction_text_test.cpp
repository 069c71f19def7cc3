// The statement the code generator writes for single words, spelled out:
// the words come from GNU as (tests/fixtures/recomp/instructions.s), the
// expected text from the rules of the generated-code contract.
#include <gtest/gtest.h>

#include <string>

#include "recomp/emit_instruction.h"
#include "recomp/instruction_text.h"
#include "support/r5900_asm.h"

namespace {

constexpr uint32_t kTableBase = 0x00401000;  // where the table is taken to lie

const testing_support::AsmTable& table() {
  static const testing_support::AsmTable t("recomp-instructions");
  return t;
}

struct Golden {
  const char* label;
  const char* text;
};

const Golden kGolden[] = {
    // No effect, or only a write to register 0: nothing, not even a read.
    {"nop", ""},
    {"sll_0", ""},
    {"addiu_0", ""},
    {"lui_0", ""},
    {"mfhi_0", ""},
    {"movz_0", ""},
    {"mfc0_0", ""},
    {"cfc2_0", ""},
    {"qmtc2_vf0", ""},
    {"ctc2_vi0", ""},
    {"lw_0", ""},
    {"lq_0", ""},
    {"cache", ""},
    {"sync", ""},
    // A quadword store of register 0 stores sixteen zero bytes.
    {"sq_0", "m.write128((RC_W(4) + 0x00000000u) & ~15u, &s.gpr[0]);"},
    {"lw_2_8_4", "RC_R(2) = rc::sx32(m.read<uint32_t>((RC_W(4) + 0x00000008u)));"},
    {"sq_31_16_29", "m.write128((RC_W(29) + 0x00000010u) & ~15u, &s.gpr[31]);"},
    {"addiu_sp", "RC_R(29) = rc::sx32(RC_W(29) + 0xFFFFFFF0u);"},
    {"slti_m1", "RC_R(2) = uint64_t(int64_t(RC_R(3)) < -1ll);"},
    {"sltiu_m1", "RC_R(2) = uint64_t(RC_R(3) < uint64_t(-1ll));"},
    {"andi_ffff", "RC_R(2) = RC_R(3) & 65535;"},
    {"lui_8000", "RC_R(2) = rc::sx32(0x80000000u);"},
    {"dsll32_31", "RC_R(2) = RC_R(3) << 63;"},
    {"dsra32_0", "RC_R(2) = uint64_t(int64_t(RC_R(3)) >> 32);"},
    {"lqc2_vf0", "m.read128((RC_W(4) + 0x00000020u) & ~15u, &s.vf[0]); s.vf[0] = {}; s.vf[0].f[3] = 1.0f;"},
    {"lqc2_vf5", "m.read128((RC_W(4) + 0x00000020u) & ~15u, &s.vf[5]);"},
    // Count: the instruction counter as the interpreter reads it, with this
    // instruction already counted in n.
    {"mfc0_count", "RC_R(2) = rc::sx32(uint32_t(c.executed + n - 1));"},
    {"mfc0_status", "RC_R(2) = rc::sx32(s.cop0[12]);"},
    {"sb_3", "m.write<uint8_t>((RC_W(4) + 0xFFFFFFFFu), uint8_t(RC_R(3)));"},
    {"lb_3", "RC_R(3) = uint64_t(int64_t(m.read<int8_t>((RC_W(4) + 0xFFFFFFFFu))));"},
    {"ld_3", "RC_R(3) = m.read<uint64_t>((RC_W(4) + 0x00000008u));"},
    {"lwc1_3", "s.fpr[3] = std::bit_cast<float>(m.read<uint32_t>((RC_W(4) + 0x00000004u)));"},
    {"swc1_3", "m.write<uint32_t>((RC_W(4) + 0x00000004u), std::bit_cast<uint32_t>(s.fpr[3]));"},
    {"qmfc2_3", "s.gpr[3] = s.vf[4];"},
    {"qmtc2_3", "s.vf[4] = s.gpr[3];"},
    {"ctc2_3", "s.vi[4] = RC_W(3);"},
    {"srav_3", "RC_R(3) = rc::sx32(uint32_t(int32_t(RC_W(4)) >> (RC_W(5) & 31)));"},
    {"dsrav_3", "RC_R(3) = uint64_t(int64_t(RC_R(4)) >> (RC_W(5) & 63));"},
    {"nor_3", "RC_R(3) = ~(RC_R(4) | RC_R(5));"},
};

TEST(InstructionText, EachWordGivesItsStatement) {
  for (const Golden& g : kGolden) {
    const uint32_t offset = table().offset(g.label);
    EXPECT_EQ(recomp::emitInstruction(table().word(g.label), kTableBase + offset), g.text) << g.label;
  }
}

// Words without a translation run on the interpreter, inside the function:
// the word and its own address as literals.
TEST(InstructionText, WordsLeftToTheInterpreterNameTheWordAndItsAddress) {
  const uint32_t mfsa = kTableBase + table().offset("mfsa_3");
  EXPECT_EQ(mfsa, 0x00401070u);
  EXPECT_EQ(recomp::emitInstruction(table().word("mfsa_3"), mfsa), "rc::interp(c, 0x00001828u, 0x00401070u);");
  for (const char* label : {"lwl_3", "teq_4_5", "mtsab_4"}) {
    const uint32_t word = table().word(label);
    const uint32_t pc = kTableBase + table().offset(label);
    EXPECT_EQ(recomp::emitInstruction(word, pc),
              "rc::interp(c, " + recomp::hexLiteral(word) + ", " + recomp::hexLiteral(pc) + ");")
        << label;
  }
}

// The multiplies and divides on HI/LO call the interpreter's arithmetic
// with their lane, signedness and accumulation; a multiply's LO also goes to
// rd, and with rd 0 HI/LO still change.
TEST(InstructionText, MultipliesAndDivides) {
  const Golden cases[] = {
      {"mult_4_5", "rc::mult(s, 0, RC_W(4), RC_W(5), true, false);"},
      {"mult_3_4_5", "RC_R(3) = rc::mult(s, 0, RC_W(4), RC_W(5), true, false);"},
      {"multu_3_4_5", "RC_R(3) = rc::mult(s, 0, RC_W(4), RC_W(5), false, false);"},
      {"div_4_5", "rc::div(s, 0, RC_W(4), RC_W(5), true);"},
      {"divu_4_5", "rc::div(s, 0, RC_W(4), RC_W(5), false);"},
      {"madd_3_4_5", "RC_R(3) = rc::mult(s, 0, RC_W(4), RC_W(5), true, true);"},
      {"mult1_0_4_5", "rc::mult(s, 1, RC_W(4), RC_W(5), true, false);"},
      {"div1_4_5", "rc::div(s, 1, RC_W(4), RC_W(5), true);"},
      {"maddu1_3_4_5", "RC_R(3) = rc::mult(s, 1, RC_W(4), RC_W(5), false, true);"},
  };
  for (const Golden& g : cases) EXPECT_EQ(recomp::emitInstruction(table().word(g.label), kTableBase), g.text) << g.label;
}

TEST(InstructionText, TextBuilders) {
  EXPECT_EQ(recomp::hexLiteral(0x0012A4C0), "0x0012A4C0u");
  EXPECT_EQ(recomp::hexLiteral(0xFFFFFFF0), "0xFFFFFFF0u");
  EXPECT_EQ(recomp::gprText(31), "RC_R(31)");
  EXPECT_EQ(recomp::gprLowText(4), "RC_W(4)");
  EXPECT_EQ(recomp::assignGpr(2, "RC_R(3) ^ 7"), "RC_R(2) = RC_R(3) ^ 7;");
  EXPECT_EQ(recomp::assignGpr(0, "RC_R(3) ^ 7"), "");
  EXPECT_EQ(recomp::callText("mmi::paddw", "rc::ld(s, 4)", "rc::ld(s, 5)"), "mmi::paddw(rc::ld(s, 4), rc::ld(s, 5))");
}

}  // namespace
