// The run loop over code that changes: the interpreter keeps the decoded
// steps of the words it ran by address, and a word written over since runs
// as the new word, whether the program itself stored it a moment before or
// something else wrote it between two runs.
#include "ee/run_loop_machine.h"

namespace {

using namespace run_loop;

class RunLoopCode : public RunLoopTest {
protected:
  // Runs `rewrite` from the top with $6 stored over rewrite_target; $2 after it.
  uint64_t runRewriting(uint32_t word) {
    m.jumpTo(table().offset("rewrite"));
    m.s.gpr[2].ud[0] = 0;
    m.s.gpr[5].ud[0] = table().offset("rewrite_target");
    m.s.gpr[6].ud[0] = word;
    m.cpu.stopReason = StopReason::kRunning;
    m.cpu.run(kEnough);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak);
    return reg(2);
  }

  uint32_t wordAt(const std::string& label) { return table().words()[table().offset(label) / 4]; }
};

TEST_F(RunLoopCode, AnInstructionTheProgramStoresOverItsOwnCodeRunsAsStored) {
  loadAt("rewrite");
  const uint32_t original = wordAt("rewrite_target");
  // Once with the word that is there (its step is then the one kept for
  // that address), then with another: the other runs.
  EXPECT_EQ(runRewriting(original), 1u);
  EXPECT_EQ(runRewriting(wordAt("rewrite_with")), 100u);
  EXPECT_EQ(runRewriting(original), 1u);
}

TEST_F(RunLoopCode, CodeWrittenBetweenRunsRunsAsWritten) {
  place("straight", 0x00100000);
  m.cpu.run(kEnough);
  EXPECT_EQ(reg(2), 5u);
  // Every addition becomes the assembler's `addiu $2, $2, 100`.
  for (uint32_t k = 0; k < 5; ++k) m.mem.write<uint32_t>(0x00100000 + 4 * k, wordAt("rewrite_with"));
  m.jumpTo(0x00100000);
  m.cpu.stopReason = StopReason::kRunning;
  m.cpu.run(kEnough);
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak);
  EXPECT_EQ(reg(2), 505u);
}

}  // namespace
