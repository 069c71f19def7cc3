// The statements of multimedia, FPU and VU0 macro words, spelled out: the
// words come from GNU as (tests/fixtures/recomp/instructions.s), the
// expected text from the rules of the generated-code contract.
#include <gtest/gtest.h>

#include <string>

#include "recomp/emit_instruction.h"
#include "recomp/emit_vu_macro.h"
#include "recomp/instruction_text.h"
#include "support/r5900_asm.h"

namespace {

constexpr uint32_t kTableBase = 0x00401000;  // where the table is taken to lie
constexpr uint32_t kFallback = 0;            // Golden::text of a word left to the interpreter

const testing_support::AsmTable& table() {
  static const testing_support::AsmTable t("recomp-instructions");
  return t;
}

uint32_t word(const char* label) { return table().word(label); }
uint32_t pcOf(const char* label) { return kTableBase + table().offset(label); }

std::string fallback(uint32_t w, uint32_t pc) {
  return "rc::interp(c, " + recomp::hexLiteral(w) + ", " + recomp::hexLiteral(pc) + ");";
}

struct Golden {
  const char* label;
  const char* text;  // null: the fallback statement
};

const Golden kGolden[] = {
    {"paddw_3", "rc::st(s, 3, _mm_add_epi32(rc::ld(s, 4), rc::ld(s, 5)));"},
    // The interleavings take rt into the even positions.
    {"pextlw_3", "rc::st(s, 3, _mm_unpacklo_epi32(rc::ld(s, 5), rc::ld(s, 4)));"},
    // A result for register 0 is not computed at all.
    {"paddw_0", ";"},
    {"ppacw_3",
     "rc::st(s, 3, _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(rc::ld(s, 5)), _mm_castsi128_ps(rc::ld(s, 4)), "
     "0x88)));"},
    {"pinth_3", "rc::st(s, 3, _mm_unpacklo_epi16(rc::ld(s, 5), _mm_srli_si128(rc::ld(s, 4), 8)));"},
    {"pcpyud_3", "rc::st(s, 3, _mm_unpackhi_epi64(rc::ld(s, 4), rc::ld(s, 5)));"},
    {"qfsrv_3", "rc::st(s, 3, rc::qfsrv(s, rc::ld(s, 4), rc::ld(s, 5)));"},
    {"pmfhi_3", "rc::st(s, 3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.hi)));"},
    {"pmthi_4", "s.hi = s.gpr[4];"},
    {"pmtlo_4", "s.lo = s.gpr[4];"},
    // The halfword shifts count with the low four bits of sa.
    {"psllh_17", "rc::st(s, 3, _mm_slli_epi16(rc::ld(s, 5), 1));"},
    {"psraw_31", "rc::st(s, 3, _mm_srai_epi32(rc::ld(s, 5), 31));"},
    {"pnor_4_4", "rc::st(s, 3, _mm_xor_si128(_mm_or_si128(rc::ld(s, 4), rc::ld(s, 4)), _mm_set1_epi32(-1)));"},
    {"pmultw_3", nullptr},
    {"pexcw_3", nullptr},
    {"plzcw_3", nullptr},
    {"mult1_3", "RC_R(3) = rc::mult(s, 1, RC_W(4), RC_W(5), true, false);"},  // the HI/LO lane-1 multiply
    {"paddsw_3", nullptr},
    // Into register 0 the transfers run on the interpreter.
    {"mfc1_0", nullptr},
    {"cfc1_0", nullptr},
    {"mfc1_2", "RC_R(2) = rc::sx32(std::bit_cast<uint32_t>(s.fpr[3]));"},
    {"mtc1_2", "s.fpr[3] = std::bit_cast<float>(RC_W(2));"},
    {"cfc1_fcr0", "RC_R(2) = rc::sx32(0x2E00u);"},
    {"cfc1_fcr1", "RC_R(2) = rc::sx32(0u);"},
    {"cfc1_fcr31", "RC_R(2) = rc::sx32(s.fcr31);"},
    {"ctc1_fcr31", "s.fcr31 = RC_W(2);"},
    {"ctc1_fcr1", ";"},
    {"add_s", "s.fpr[0] = rc::fclamp(s.fpr[2] + s.fpr[4]);"},
    {"madd_s", "s.fpr[0] = rc::fclamp(s.acc + s.fpr[2] * s.fpr[4]);"},
    {"msuba_s", "s.acc = rc::fclamp(s.acc - s.fpr[2] * s.fpr[4]);"},
    // GNU as puts the operand in fs; the R5900 reads ft, here register 0.
    {"sqrt_s", "s.fpr[0] = rc::fsqrt(s.fpr[0]);"},
    {"rsqrt_s", "s.fpr[0] = rc::frsqrt(s.fpr[2], s.fpr[4]);"},
    {"cvt_w_s", "s.fpr[0] = rc::ftoi(s.fpr[2]);"},
    {"cvt_s_w", "s.fpr[0] = float(int32_t(std::bit_cast<uint32_t>(s.fpr[2])));"},
    {"c_f_s", "s.fcr31 &= ~(1u << 23);"},
    {"c_lt_s", "rc::fcond(s, s.fpr[2] < s.fpr[4]);"},
    {"max_s", "s.fpr[0] = std::max(s.fpr[2], s.fpr[4]);"},
};

TEST(CoprocessorText, EachWordGivesItsStatement) {
  for (const Golden& g : kGolden) {
    const std::string expected = g.text != nullptr ? g.text : fallback(word(g.label), pcOf(g.label));
    EXPECT_EQ(recomp::emitInstruction(word(g.label), pcOf(g.label)), expected) << g.label;
  }
}

// PMTHI and PMTLO have no rd; one set in the word changes nothing.
TEST(CoprocessorText, PmthiAndPmtloIgnoreRd) {
  constexpr uint32_t kRd7 = 7u << 11;
  EXPECT_EQ(recomp::emitInstruction(word("pmthi_4") | kRd7, kTableBase), "s.hi = s.gpr[4];");
  EXPECT_EQ(recomp::emitInstruction(word("pmtlo_4") | kRd7, kTableBase), "s.lo = s.gpr[4];");
}

// The R5900 has no double format (rs 17) and no CVT.D.S (S funct 33).
TEST(CoprocessorText, FpuWordsWithoutATranslationRunOnTheInterpreter) {
  constexpr uint32_t kRsMask = 31u << 21;
  constexpr uint32_t kFunctMask = 63;
  const uint32_t addS = word("add_s");
  const uint32_t doubleFormat = (addS & ~kRsMask) | (17u << 21);
  const uint32_t cvtDs = (addS & ~kFunctMask) | 33u;
  EXPECT_EQ(recomp::emitInstruction(doubleFormat, kTableBase), fallback(doubleFormat, kTableBase));
  EXPECT_EQ(recomp::emitInstruction(cvtDs, kTableBase), fallback(cvtDs, kTableBase));
}

TEST(CoprocessorText, VuUpperIndexNumbersBothTables) {
  EXPECT_EQ(recomp::vuUpperIndex(word("vaddz")), 0x02u);
  EXPECT_EQ(recomp::vuUpperIndex(word("vmulaq")), 0x9Cu);  // fd field 7, funct 0x3C
  EXPECT_EQ(recomp::vuUpperIndex(word("vnop")), 0xAFu);    // fd field 11, funct 0x3F
  EXPECT_EQ(recomp::vuUpperIndex(word("vmove")), 0xB0u);   // fd field 12, funct 0x3C
}

// The macro branch's text: the whole word passes, so that one instance per
// number serves every dest, ft, fs and fd.
TEST(CoprocessorText, VuMacroUpperOperationsBecomeOneCall) {
  EXPECT_EQ(recomp::emitVuMacro(word("vaddz")), "rc::macroUpper<0x02>(s, 0x4BE31042u);");
  EXPECT_EQ(recomp::emitVuMacro(word("vmulaq")), "rc::macroUpper<0x9C>(s, 0x4BC049FCu);");
  EXPECT_EQ(recomp::emitVuMacro(word("vnop")), "rc::macroUpper<0xAF>(s, 0x4A0002FFu);");
}

TEST(CoprocessorText, VuMacroWordsWithoutAnUpperOperationHaveNoCall) {
  constexpr uint32_t kFdMask = 31u << 6;
  const uint32_t undefined2B = (word("vnop") & ~kFdMask) | (10u << 6);  // index 0x2B
  ASSERT_EQ(recomp::vuUpperIndex(undefined2B), 0xABu);
  EXPECT_EQ(recomp::emitVuMacro(undefined2B), "");
  for (const char* label : {"vmove", "vdiv", "vcallms", "viadd"}) EXPECT_EQ(recomp::emitVuMacro(word(label)), "") << label;
  constexpr uint32_t kFunctMask = 63;
  for (uint32_t funct = 0x30; funct <= 0x3B; ++funct) {
    EXPECT_EQ(recomp::emitVuMacro((word("vaddz") & ~kFunctMask) | funct), "") << funct;
  }
}

// In a function the upper operations are their call; the rest of macro
// mode runs on the interpreter.
TEST(CoprocessorText, VuMacroWordsInAFunction) {
  for (const char* label : {"vaddz", "vmulaq", "vnop"}) {
    EXPECT_EQ(recomp::emitInstruction(word(label), pcOf(label)), recomp::emitVuMacro(word(label))) << label;
  }
  for (const char* label : {"vmove", "vdiv", "vcallms", "viadd"}) {
    EXPECT_EQ(recomp::emitInstruction(word(label), pcOf(label)), fallback(word(label), pcOf(label))) << label;
  }
}

}  // namespace
