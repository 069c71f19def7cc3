// Branches and jumps with their delay slots, the likely forms, the call and
// return notes, and which branches check for idle loops (the idle detection
// itself is the run loop's, run_loop_idle_test.cpp). The programs
// come from the assembler (control.s), loaded at EE address 0.
#include <gtest/gtest.h>

#include "ee/cpu_cases.h"

namespace {

using namespace testing_support;
using cpu_cases::hex;
using cpu_cases::regName;

constexpr uint64_t kAllOnes = ~uint64_t{0};
constexpr uint32_t kCondition = 1u << 23;

const AsmTable& table() {
  static const AsmTable t("control");
  return t;
}

struct ProgramCase {
  const char* label;
  std::vector<RegValue> before;
  std::vector<RegValue> after;
};

// $5 counts delay slots run, $6 the instruction a taken branch skips, $7 the target.
const std::vector<RegValue> kTaken = {{5, 1}, {6, 0}, {7, 1}};
const std::vector<RegValue> kNotTaken = {{5, 1}, {6, 1}, {7, 1}};
const std::vector<RegValue> kAnnulled = {{5, 0}, {6, 1}, {7, 1}};  // likely, not taken

std::vector<RegValue> with(std::vector<RegValue> outcome, std::vector<RegValue> more) {
  outcome.insert(outcome.end(), more.begin(), more.end());
  return outcome;
}

class CpuControl : public testing::Test {
protected:
  EeMachine m;

  void SetUp() override { m.load(0, table().words()); }

  uint32_t at(const std::string& label) { return table().offset(label); }
  uint32_t end(const std::string& label) {
    return at(label) + 4 * static_cast<uint32_t>(table().snippet(label).size());
  }

  // Runs a program from its label to its end on a fresh register file.
  void run(const std::string& label, const std::vector<RegValue>& before, uint32_t from = ~0u) {
    m.s = CpuState{};
    m.cpu.callCounts.clear();
    m.cpu.firstCalls.clear();
    for (const RegValue& r : before) m.set(r);
    m.jumpTo(from == ~0u ? at(label) : from);
    m.runUntil(end(label), 50);
    EXPECT_EQ(m.s.pc, end(label)) << label;
    EXPECT_EQ(m.cpu.stopReason, StopReason::kRunning) << label << ": " << m.cpu.stopDetail;
  }

  void runCases(const std::vector<ProgramCase>& cases) {
    for (const ProgramCase& c : cases) {
      run(c.label, c.before);
      for (const RegValue& r : c.after) {
        EXPECT_EQ(hex(m.get(r.reg)), hex(r.value)) << c.label << ": " << regName(r.reg);
      }
    }
  }
};

TEST_F(CpuControl, ConditionalBranchesCompareSixtyFourBits) {
  runCases({
      {"beq", {{1, 3}, {2, 3}}, kTaken},
      {"beq", {{1, 3}, {2, 0x100000003}}, kNotTaken},
      {"bne", {{1, 3}, {2, 3}}, kNotTaken},
      {"bne", {{1, 3}, {2, 0x100000003}}, kTaken},
      {"blez", {{1, 0}}, kTaken},
      {"blez", {{1, 0x8000000000000000}}, kTaken},
      {"blez", {{1, 0x80000000}}, kNotTaken},
      {"bgtz", {{1, 0xFFFFFFFF}}, kTaken},
      {"bgtz", {{1, 0}}, kNotTaken},
      {"bltz", {{1, kAllOnes}}, kTaken},
      {"bltz", {{1, 0x80000000}}, kNotTaken},
      {"bgez", {{1, 0}}, kTaken},
      {"bgez", {{1, kAllOnes}}, kNotTaken},
  });
}

// A likely branch that is not taken annuls its delay slot; taken, it runs it.
TEST_F(CpuControl, LikelyBranchesAnnulTheirDelaySlotWhenNotTaken) {
  runCases({
      {"beql", {{1, 3}, {2, 3}}, kTaken},
      {"beql", {{1, 3}, {2, 4}}, kAnnulled},
      {"bnel", {{1, 3}, {2, 4}}, kTaken},
      {"bnel", {{1, 3}, {2, 3}}, kAnnulled},
      {"blezl", {{1, kAllOnes}}, kTaken},
      {"blezl", {{1, 1}}, kAnnulled},
      {"bgtzl", {{1, 1}}, kTaken},
      {"bgtzl", {{1, 0}}, kAnnulled},
      {"bltzl", {{1, kAllOnes}}, kTaken},
      {"bltzl", {{1, 0}}, kAnnulled},
      {"bgezl", {{1, 0}}, kTaken},
      {"bgezl", {{1, kAllOnes}}, kAnnulled},
  });
}

// The link forms write $31 = branch + 8 whether or not they branch.
TEST_F(CpuControl, LinkingBranchesAlwaysLink) {
  runCases({
      {"bltzal", {{1, kAllOnes}}, with(kTaken, {{31, at("bltzal") + 8}})},
      {"bltzal", {{1, 1}}, with(kNotTaken, {{31, at("bltzal") + 8}})},
      {"bgezal", {{1, 0}}, with(kTaken, {{31, at("bgezal") + 8}})},
      {"bltzall", {{1, 1}}, with(kAnnulled, {{31, at("bltzall") + 8}})},
      {"bgezall", {{1, 5}}, with(kTaken, {{31, at("bgezall") + 8}})},
  });
  EXPECT_TRUE(m.cpu.callCounts.empty());  // they are not noted as calls
}

// GNU as refuses BLTZAL $31 (rs = the link register), so the word is the
// assembled BLTZAL $1 with its rs field set to 31: the branch tests $31 as it
// was before the link overwrote it.
TEST_F(CpuControl, LinkingBranchReadsItsRegisterBeforeLinking) {
  const uint32_t word = (table().word("bltzal") & ~(31u << 21)) | (31u << 21);
  m.mem.write<uint32_t>(at("bltzal"), word);
  run("bltzal", {{31, kAllOnes}});
  EXPECT_EQ(m.s.gpr[6].ud[0], 0u);  // taken
  EXPECT_EQ(m.s.gpr[31].ud[0], at("bltzal") + 8u);
}

// COP0's condition is always true, COP2's always false; COP1's is fcr31 bit 23.
TEST_F(CpuControl, CoprocessorBranches) {
  runCases({
      {"bc0t", {}, kTaken},
      {"bc0f", {}, kNotTaken},
      {"bc0tl", {}, kTaken},
      {"bc0fl", {}, kAnnulled},
      {"bc2f", {}, kTaken},
      {"bc2t", {}, kNotTaken},
      {"bc2fl", {}, kTaken},
      {"bc2tl", {}, kAnnulled},
      {"bc1t", {{kFcr31, kCondition}}, kTaken},
      {"bc1t", {{kFcr31, ~kCondition}}, kNotTaken},
      {"bc1f", {{kFcr31, ~kCondition}}, kTaken},
      {"bc1f", {{kFcr31, kCondition}}, kNotTaken},
      {"bc1tl", {{kFcr31, kCondition}}, kTaken},
      {"bc1tl", {}, kAnnulled},
      {"bc1fl", {}, kTaken},
      {"bc1fl", {{kFcr31, kCondition}}, kAnnulled},
  });
}

TEST_F(CpuControl, JumpsRunTheirDelaySlot) {
  runCases({
      {"j", {}, kTaken},
      {"jal", {}, with(kTaken, {{31, at("jal") + 8}})},
      // Register jumps take the low 32 bits of the register.
      {"jr", {{1, 0xFFFFFFFF00000000 | (at("jr") + 12)}}, kTaken},
      {"jalr", {{1, at("jalr") + 12}}, with(kTaken, {{2, at("jalr") + 8}})},
  });
}

TEST_F(CpuControl, JumpsStayInTheirRegion) {
  // J replaces the low 28 bits of its own address.
  const uint32_t word = table().word("j");
  m.execute(word, 0x20001000);
  EXPECT_EQ(m.s.npc, 0x20000000u | ((word & 0x3FFFFFF) << 2));
}

TEST_F(CpuControl, CallsAreNoted) {
  run("jal", {});
  ASSERT_EQ(m.s.callStack.size(), 1u);
  EXPECT_EQ(m.s.callStack[0].target, at("jal") + 12);
  EXPECT_EQ(m.s.callStack[0].returnAddress, at("jal") + 8);
  EXPECT_EQ(m.cpu.callCounts[at("jal") + 12], 1u);

  run("jalr", {{1, at("jalr") + 12}});
  ASSERT_EQ(m.s.callStack.size(), 1u);
  EXPECT_EQ(m.s.callStack[0].target, at("jalr") + 12);
  EXPECT_EQ(m.s.callStack[0].returnAddress, at("jalr") + 8);
}

// GNU as refuses JALR with rd = rs; the word is JALR $2, $1 with rd set to 1.
// The target is the register's value before the link replaced it.
TEST_F(CpuControl, JumpAndLinkRegisterReadsItsTargetBeforeLinking) {
  const uint32_t word = (table().word("jalr") & ~(31u << 11)) | (1u << 11);
  m.mem.write<uint32_t>(at("jalr"), word);
  run("jalr", {{1, at("jalr") + 12}});
  EXPECT_EQ(m.s.gpr[6].ud[0], 0u);
  EXPECT_EQ(m.s.gpr[7].ud[0], 1u);
  EXPECT_EQ(m.s.gpr[1].ud[0], at("jalr") + 8u);
}

TEST_F(CpuControl, ReturnsDropTheMatchedRecordAndThoseAbove) {
  for (uint32_t k = 1; k <= 4; ++k) m.cpu.noteCall(0x1000 * k, 0x100 * k);
  // JR $ra to the return address of the third record from the top.
  m.s.gpr[31].ud[0] = 0x200;
  m.execute(table().word("jr_ra"));
  ASSERT_EQ(m.s.callStack.size(), 1u);
  EXPECT_EQ(m.s.callStack[0].returnAddress, 0x100u);
  EXPECT_EQ(m.s.npc, 0x200u);

  // JR through another register is no return.
  m.cpu.noteCall(0x5000, 0x500);
  const uint32_t jr1 = (table().word("jr_ra") & ~(31u << 21)) | (1u << 21);
  m.s.gpr[1].ud[0] = 0x500;
  m.execute(jr1);
  EXPECT_EQ(m.s.callStack.size(), 2u);
}

TEST_F(CpuControl, ReturnsLookAtTheTopEightRecordsOnly) {
  for (uint32_t k = 1; k <= 10; ++k) m.cpu.noteCall(0x1000 * k, 0x100 * k);
  m.cpu.noteReturn(0x200);  // ninth from the top
  EXPECT_EQ(m.s.callStack.size(), 10u);
  m.cpu.noteReturn(0x300);  // eighth from the top
  EXPECT_EQ(m.s.callStack.size(), 2u);
  m.cpu.noteReturn(0x12345);  // no record
  EXPECT_EQ(m.s.callStack.size(), 2u);
}

TEST_F(CpuControl, CallStatisticsCountEveryCallAndKeepAtMost512Records) {
  m.cpu.noteCall(0xB000, 4);
  m.cpu.noteCall(0xA000, 8);
  m.cpu.noteCall(0xB000, 12);
  EXPECT_EQ(m.cpu.firstCalls, (std::vector<uint32_t>{0xB000, 0xA000}));
  EXPECT_EQ(m.cpu.callCounts[0xB000], 2u);
  for (int k = 0; k < 510; ++k) m.cpu.noteCall(0xC000, 16);
  EXPECT_EQ(m.s.callStack.size(), 512u);
  EXPECT_EQ(m.cpu.callCounts[0xC000], 510u);
}

TEST_F(CpuControl, OnlyTakenBackwardBranchesCheckForIdleLoops) {
  run("beq", {{1, 1}, {2, 1}});  // forward
  EXPECT_EQ(m.cpu.idleBranch, 0u);
  m.jumpTo(at("jump_back"));  // a backward J, again and again
  for (int k = 0; k < 20; ++k) m.step();
  EXPECT_EQ(m.cpu.idleBranch, 0u);
  run("countdown", {{1, 4}});
  EXPECT_EQ(m.s.gpr[5].ud[0], 4u);  // four passes, three backward branches
  EXPECT_EQ(m.cpu.idleBranch, at("countdown") + 4);
  EXPECT_EQ(m.cpu.idleRepeats, 0);  // the registers changed on every pass
}

}  // namespace
