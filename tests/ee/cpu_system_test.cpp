// The register file at reset, COP0, the COP1 and COP2 moves, BREAK and the
// traps, and the words that stop the run as unimplemented.
#include <gtest/gtest.h>

#include <cstring>

#include "ee/cpu_cases.h"
#include "common/format.h"
#include "ee/r5900_decode.h"

namespace {

using namespace testing_support;
using cpu_cases::RegCase;
using cpu_cases::runCases;

// Signed this is -1 and unsigned it is the largest value, so the trap cases below tell signed and
// unsigned comparisons apart.
constexpr uint64_t kAllOnes = ~uint64_t{0};

// A function-local static, so the "system" table loads once on first use and all tests share it.
const AsmTable& table() {
  static const AsmTable t("system");
  return t;
}

TEST(CpuState, ResetAtAnEntry) {
  // Every field is dirtied first, so each check shows that reset() overwrote it and did not merely
  // find it untouched.
  CpuState s;
  s.gpr[5].ud[1] = 9;
  s.fpr[3] = 2.0f;
  s.callStack.push_back({1, 2});
  s.vi[7] = 3;
  s.reset(0x00100008);
  EXPECT_EQ(s.pc, 0x00100008u);
  // npc is set to pc + 4, the next sequential word.
  EXPECT_EQ(s.npc, 0x0010000Cu);
  EXPECT_EQ(s.gpr[5].ud[1], 0u);
  EXPECT_EQ(s.fpr[3], 0.0f);
  EXPECT_TRUE(s.callStack.empty());
  EXPECT_EQ(s.vi[7], 0u);
  EXPECT_EQ(s.vf[0].f[0], 0.0f);
  // After reset, vf0 reads as (0, 0, 0, 1.0) in its four lanes.
  EXPECT_EQ(s.vf[0].f[3], 1.0f);
  // The VI R register holds the bit pattern of 1.0f.
  EXPECT_EQ(s.vi[CpuState::kViR], 0x3F800000u);
  EXPECT_EQ(s.cop0[CpuState::kCop0Status], 0x70030C11u);
  EXPECT_EQ(s.cop0[CpuState::kCop0PrId], 0x2E20u);
  EXPECT_EQ(s.fcr31, 0u);
}

// A default-constructed CPU does not get reset()'s constants: Status and vf0's w lane are zero
// until reset() runs.
TEST(CpuState, ANewCpuIsAllZero) {
  EeMachine m;
  EXPECT_EQ(m.s.pc, 0u);
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Status], 0u);
  EXPECT_EQ(m.s.vf[0].f[3], 0.0f);
  EXPECT_EQ(m.cpu.nextTick, 64u);
  EXPECT_EQ(m.cpu.executed, 0u);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(m.cpu.kernel, nullptr);
  EXPECT_EQ(m.cpu.profile, nullptr);
}

TEST(CpuCop0, CountIsTheInstructionCounter) {
  EeMachine m;
  m.cpu.executed = 100;
  // MFC0 Count reads cpu.executed, not the stored cop0 slot.
  m.execute(table().word("mfc0_count"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 100u);
  // The low 32 bits, sign-extended.
  m.cpu.executed = 0x180000005;
  m.execute(table().word("mfc0_count"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0xFFFFFFFF80000005u);
  // MTC0 Count is plain storage; the counter does not move.
  m.s.gpr[2].ud[0] = 7;
  m.execute(table().word("mtc0_count"));
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Count], 7u);
  EXPECT_EQ(m.cpu.executed, 0x180000005u);
}

TEST(CpuCop0, RegistersAndInterruptEnable) {
  EeMachine m;
  m.s.reset(0x100000);
  m.execute(table().word("mfc0_prid"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0x2E20u);
  m.execute(table().word("di"));
  // DI clears bit 16: 0x70030C11 becomes 0x70020C11. EI sets it again.
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Status], 0x70020C11u);
  m.execute(table().word("ei"));
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Status], 0x70030C11u);
  m.execute(table().word("mfc0_status"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0x70030C11u);
  m.s.cop0[CpuState::kCop0Status] = 0x80000000;
  m.execute(table().word("mfc0_status"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0xFFFFFFFF80000000u);
  m.s.gpr[2].ud[0] = 0xFFFFFFFF00401234;
  // Only the low 32 bits of the register are stored, so 0x00401234 lands in EPC.
  m.execute(table().word("mtc0_epc"));
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Epc], 0x00401234u);
  // TLB operations, SYNC, CACHE and PREF change nothing.
  const CpuState before = m.s;
  for (const char* label : {"tlbwi", "sync", "cache", "pref"}) {
    m.execute(table().word(label));
    EXPECT_EQ(std::memcmp(m.s.cop0, before.cop0, sizeof before.cop0), 0) << label;
    // The unchanged npc shows that none of these words takes a branch.
    EXPECT_EQ(m.s.npc, 0x100008u) << label;
  }
}

// ERET returns at once (no delay slot) to EPC, or to ErrorEPC at error level.
TEST(CpuCop0, ExceptionReturn) {
  EeMachine m;
  m.s.cop0[CpuState::kCop0Epc] = 0x00402000;
  m.s.cop0[CpuState::kCop0ErrorEpc] = 0x00403000;
  // 0x13 has bits 0, 1 and 4 set. ERET clears bit 1 and leaves 0x11.
  m.s.cop0[CpuState::kCop0Status] = 0x70030C13;  // EXL set
  m.execute(table().word("eret"));
  EXPECT_EQ(m.s.pc, 0x00402000u);
  // npc is the target plus 4, which shows that ERET has no delay slot.
  EXPECT_EQ(m.s.npc, 0x00402004u);
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Status], 0x70030C11u);

  // 0x17 sets bits 1 and 2 together. Only bit 2 is cleared, which gives 0x13 and shows that
  // ErrorEPC was chosen.
  m.s.cop0[CpuState::kCop0Status] = 0x70030C17;  // ERL and EXL set: ERL first
  m.execute(table().word("eret"));
  EXPECT_EQ(m.s.pc, 0x00403000u);
  EXPECT_EQ(m.s.npc, 0x00403004u);
  EXPECT_EQ(m.s.cop0[CpuState::kCop0Status], 0x70030C13u);
}

TEST(CpuCop1, Moves) {
  runCases(table(), {
      {"mfc1", {}, {{3, 0}}},
      {"mtc1", {{2, 0xFFFFFFFFBF800000}}, {}},
      // CFC1 reads FCR0 as 0x2E00, FCR31 as stored and anything else as 0.
      {"cfc1_fcr0", {{3, 5}}, {{3, 0x2E00}}},
      {"cfc1_fcr31", {{kFcr31, 0x80800000}}, {{3, 0xFFFFFFFF80800000}}},
      {"cfc1_other", {{3, 5}, {kFcr31, 1}}, {{3, 0}}},
      {"ctc1_fcr31", {{2, 0xFFFFFFFF01800003}}, {{kFcr31, 0x01800003}}},
      {"ctc1_other", {{2, 0x01800003}, {kFcr31, 4}}, {{kFcr31, 4}}},
  });
  // The round trip: MTC1 keeps the low 32 bits (0xBF800000, the bits of -1.0f) and MFC1
  // sign-extends them back into the full register.
  EeMachine m;
  m.s.gpr[2].ud[0] = 0xFFFFFFFFBF800000;
  m.execute(table().word("mtc1"));
  EXPECT_EQ(m.s.fpr[1], -1.0f);
  m.execute(table().word("mfc1"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0xFFFFFFFFBF800000u);  // the bits, sign-extended
}

TEST(CpuCop2, Moves) {
  EeMachine m;
  m.s.reset(0x100000);
  m.s.vf[1].ud[0] = 0x1111111122222222;
  m.s.vf[1].ud[1] = 0x3333333344444444;
  // QMFC2 moves all 128 bits, so both 64-bit halves are checked.
  m.execute(table().word("qmfc2"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0x1111111122222222u);
  EXPECT_EQ(m.s.gpr[3].ud[1], 0x3333333344444444u);

  m.s.gpr[2].ud[0] = 0x5555555566666666;
  m.s.gpr[2].ud[1] = 0x7777777788888888;
  m.execute(table().word("qmtc2"));
  EXPECT_EQ(m.s.vf[1].ud[0], 0x5555555566666666u);
  EXPECT_EQ(m.s.vf[1].ud[1], 0x7777777788888888u);
  // vf1 is cleared first so that the interlock variant's write can be seen.
  m.s.vf[1] = u128{};
  m.execute(table().word("qmtc2_interlock"));  // the interlock bit changes nothing
  EXPECT_EQ(m.s.vf[1].ud[1], 0x7777777788888888u);
  m.execute(table().word("qmtc2_vf0"));  // vf0 is constant
  EXPECT_EQ(m.s.vf[0].ud[0], 0u);
  // Writing to vf0 leaves both its zero lanes and its 1.0 w lane in place.
  EXPECT_EQ(m.s.vf[0].f[3], 1.0f);

  m.s.gpr[2].ud[0] = 0xFFFFFFFFBF800000;
  m.execute(table().word("ctc2"));
  // Only the low 32 bits reach vi21.
  EXPECT_EQ(m.s.vi[21], 0xBF800000u);
  m.execute(table().word("cfc2"));
  EXPECT_EQ(m.s.gpr[3].ud[0], 0xFFFFFFFFBF800000u);
  m.execute(table().word("ctc2_vi0"));
  // vi0 stays zero after CTC2 writes to it.
  EXPECT_EQ(m.s.vi[0], 0u);
}

TEST(CpuTraps, BreakStopsWithItsCode) {
  EeMachine m;
  m.execute(table().word("break"), 0x00100040);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak);
  // BREAK 7 has the code 7 in bits 16-25: the 20-bit code field reads 7 << 10.
  EXPECT_EQ(m.cpu.stopDetail, "break 7168 at 0x00100040");

  m.clear();
  m.execute(table().word("break_code"), 0x00100044);
  // 1048575 is 2^20 - 1, so every bit of the 20-bit code field is set.
  EXPECT_EQ(m.cpu.stopDetail, "break 1048575 at 0x00100044");
}

TEST(CpuTraps, RegisterTrapsStopWhenTheirConditionHolds) {
  struct Case {
    const char* label;
    uint64_t rs, rt;
    bool traps;
  };
  const Case cases[] = {
      {"teq", 5, 5, true},        {"teq", 5, 0x100000005, false},
      {"tne", 5, 6, true},        {"tne", 5, 5, false},
      {"tge", 1, kAllOnes, true}, {"tge", kAllOnes, 1, false},
      {"tgeu", kAllOnes, 1, true}, {"tgeu", 1, kAllOnes, false},
      {"tlt", kAllOnes, 1, true}, {"tlt", 1, 1, false},
      {"tltu", 1, kAllOnes, true}, {"tltu", kAllOnes, 1, false},
  };
  EeMachine m;
  for (const Case& c : cases) {
    // Clearing is needed between cases because a stop from an earlier case would otherwise stay in
    // place.
    m.clear();
    m.s.gpr[1].ud[0] = c.rs;
    m.s.gpr[2].ud[0] = c.rt;
    m.execute(table().word(c.label), 0x00200010);
    if (c.traps) {
      EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << c.label;
      EXPECT_EQ(m.cpu.stopDetail, "trap at 0x00200010") << c.label;
    } else {
      EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << c.label;
    }
  }
}

TEST(CpuTraps, ImmediateTrapsHaveNoEffect) {
  EeMachine m;
  // A fresh machine has all-zero registers, yet neither immediate trap stops the run.
  m.execute(table().word("teqi"));
  m.execute(table().word("tgei"));
  EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning);
}

// The first stop wins; later ones leave reason and detail alone.
TEST(CpuTraps, TheFirstStopWins) {
  EeMachine m;
  m.execute(table().word("break"), 0x100);
  m.s.gpr[1].ud[0] = 1;
  m.s.gpr[2].ud[0] = 1;
  m.execute(table().word("teq"), 0x200);
  m.execute(table().word("special_1"), 0x300);
  // An explicit halt() is ignored as well once a stop is recorded.
  m.cpu.halt(StopReason::kLimit, "100 instructions");
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak);
  EXPECT_EQ(m.cpu.stopDetail, "break 7168 at 0x00000100");
}

std::string unimplementedText(const char* group, uint32_t word, uint32_t pc) {
  // The word and pc are printed as eight uppercase hex digits. For example, pc 0x00100020 appears
  // as "0x00100020".
  return text::format("{} (opcode 0x{:08X} at 0x{:08X})", group, word, pc);
}

// Words the R5900 does not define stop the run with their group's name.
TEST(CpuUnimplemented, UndefinedWordsStopWithTheirGroup) {
  const AsmTable mips4("undefined-mips4");
  struct Case {
    const AsmTable* table;
    const char* label;
    const char* group;
  };
  const Case cases[] = {
      {&mips4, "ll", "opcode"},        {&mips4, "sc", "opcode"},        {&mips4, "lld", "opcode"},
      {&mips4, "scd", "opcode"},       {&mips4, "ldc1", "opcode"},      {&mips4, "sdc1", "opcode"},
      {&mips4, "lwc2", "opcode"},      {&mips4, "swc2", "opcode"},      {&table(), "op_29", "opcode"},
      {&table(), "op_59", "opcode"},   {&mips4, "movf", "SPECIAL"},     {&mips4, "dmult", "SPECIAL"},
      {&mips4, "dmultu", "SPECIAL"},   {&mips4, "ddiv", "SPECIAL"},     {&mips4, "ddivu", "SPECIAL"},
      {&table(), "special_5", "SPECIAL"}, {&table(), "regimm_4", "REGIMM"}, {&table(), "regimm_26", "REGIMM"},
      {&mips4, "dmfc0", "COP0"},       {&table(), "cop0_rs_2", "COP0"}, {&table(), "cop0_co_3", "COP0"},
      {&mips4, "dmfc1", "COP1"},       {&mips4, "add_d", "COP1"},       {&mips4, "cvt_d_s", "COP1"},
      {&mips4, "round_w_s", "COP1"},   {&mips4, "c_un_s", "COP1"},      {&mips4, "cvt_s_l", "COP1"},
      {&table(), "cop1_fmt_1", "COP1"}, {&table(), "cop1_s_8", "COP1"}, {&table(), "cop1_w_0", "COP1"},
      {&mips4, "mfc2", "COP2"},        {&table(), "cop2_rs_0", "COP2"}, {&table(), "cop2_rs_9", "COP2"},
  };
  EeMachine m;
  for (const Case& c : cases) {
    m.clear();
    const uint32_t word = c.table->word(c.label);
    m.execute(word, 0x00100020);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kUnimplemented) << c.label;
    EXPECT_EQ(m.cpu.stopDetail, unimplementedText(c.group, word, 0x00100020)) << c.label;
    // The decoder agrees: each of these words lands on a kUndefined slot, the kind that the
    // executed-slot walk skips.
    EXPECT_EQ(r5900::decode(word).slot->kind, r5900::SlotKind::kUndefined) << c.label;
  }
}

// System calls and VU0 macro operations belong to other parts of the
// machine: a VU0 operation runs there, a word that is none stops the run.
TEST(CpuUnimplemented, HandedOnGroupsStopUntilAttached) {
  EeMachine m;
  m.execute(table().word("vu0_macro"), 0x00100030);
  // stopDetail is streamed so that a failure shows why the run stopped.
  EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << m.cpu.stopDetail;
  const uint32_t undefined = table().word("vu0_undefined");
  // A word in the same group that is not a VU0 operation stops the run under the group's name.
  m.execute(undefined, 0x00100034);
  EXPECT_EQ(m.cpu.stopDetail, unimplementedText("VU0 macro instruction", undefined, 0x00100034));

  m.clear();
  m.s.gpr[3].ud[0] = 0xFFFFFFFFFFFFFFC4;  // -0x3C: the form used inside interrupt handlers
  m.execute(table().word("syscall"), 0x00100038);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kUnimplemented);
  // The detail shows the value negated (0x3C) next to v1's low 32 bits.
  EXPECT_EQ(m.cpu.stopDetail, "syscall 0x3C (v1=0xFFFFFFC4) at pc=0x00100038");
}

}  // namespace
