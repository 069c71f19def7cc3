// Every multimedia instruction the interpreter carries out, on boundary and
// random registers, against a plain scalar model of its lanes: the fixture
// tests/fixtures/mmi built for the R5900 (the instructions through inline
// assembly) runs on the interpreter, the same harness built for the host (the
// model) prints what it must leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ee/elf_loader.h"
#include "common/format.h"
#include "support/ee_machine.h"
#include "support/process.h"
#include "support/r5900_asm.h"

namespace {

using namespace testing_support;

const std::filesystem::path kFixtures = VELMIRE_FIXTURE_DIR;

// The record layout of tests/fixtures/mmi/mmi_lanes.h: a count word padded
// to 16 bytes, then rd, HI and LO of each record, w0 first.
constexpr uint32_t kRecordsOffset = 16;
constexpr uint32_t kRecordWords = 12;

// Runs the R5900 build to its BREAK; the address of its results, or 0.
uint32_t runOnInterpreter(EeMachine& m) {
  std::ifstream in(kFixtures / "mmi-lanes.elf", std::ios::binary);
  const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ElfImage image;
  std::string error;
  if (!loadElf(file, m.mem, image, error)) {
    ADD_FAILURE() << "mmi-lanes.elf: " << error;
    return 0;
  }
  m.jumpTo(image.entry);
  constexpr uint64_t kStepLimit = 20'000'000;
  for (uint64_t steps = 0; steps < kStepLimit && m.cpu.stopReason == StopReason::kRunning; ++steps) m.step();
  EXPECT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  return m.s.gpr[r5900::kV0].uw[0];
}

TEST(MmiLanes, InstructionsMatchTheScalarModel) {
  EeMachine m;
  const uint32_t results = runOnInterpreter(m);
  ASSERT_NE(results, 0u);

  const std::string model = commandOutput(shellQuote((kFixtures / "mmi-lanes-native").string()));
  std::istringstream lines(model);
  std::string line;
  uint32_t record = 0;
  int mismatches = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string operation;
    unsigned caseNumber = 0;
    fields >> operation >> caseNumber >> std::hex;
    std::string expected, actual;
    const uint32_t at = results + kRecordsOffset + record * kRecordWords * 4;
    for (uint32_t k = 0; k < kRecordWords; ++k) {
      uint32_t word = 0;
      fields >> word;
      expected += text::format(" {:08x}", word);
      actual += text::format(" {:08x}", m.mem.read<uint32_t>(at + 4 * k));
    }
    ASSERT_TRUE(fields) << "unreadable model line: " << line;
    if (actual != expected && ++mismatches <= 20) {
      ADD_FAILURE() << operation << " case " << caseNumber << " (rd, HI, LO)\n  model:      " << expected
                    << "\n  interpreter:" << actual;
    }
    ++record;
  }
  EXPECT_EQ(mismatches, 0);
  // 96 operations of 80 cases each, and the R5900 build counted as many.
  EXPECT_EQ(record, 96u * 80u);
  EXPECT_EQ(m.mem.read<uint32_t>(results), record);
}

}  // namespace
