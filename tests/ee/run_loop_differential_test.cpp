// Whole programs on the run loop against references nobody here wrote: the
// same C compiled for the host, and for plain MIPS under qemu. Each build of
// a program (tests/fixtures/differential) leaves a result buffer, the count
// word then the words; all builds must leave the same.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ee/cpu.h"
#include "ee/elf_loader.h"
#include "common/format.h"
#include "ee/memory.h"
#include "support/differential_builds.h"
#include "support/r5900_asm.h"

namespace {

using testing_support::fixture;
using testing_support::nativeResults;
using testing_support::qemuResults;

constexpr u32 kResultCapacity = 1024;            // RESULT_CAPACITY of differential.h
constexpr u64 kInstructionLimit = 100'000'000;   // far above any program's one pass
constexpr u32 kCrcCheckValue = 0xCBF43926;       // CRC-32 of "123456789"
using r5900::kA0;

struct Program {
  const char* name;
  // Whether the n32 build runs on the interpreter: the float kernel's does
  // not, since MIPS III saves float registers with SDC1 and compares and
  // truncates with encodings the R5900 does not have.
  bool n32OnInterpreter;
};

const Program kPrograms[] = {
    {"crc32", true}, {"sort", true}, {"int64", true}, {"structs", true}, {"switch", true}, {"float", false},
};

std::vector<u32> native(const std::string& name) { return nativeResults(name); }

std::vector<u32> underQemu(const std::string& qemu, const char* cpu, const std::filesystem::path& program) {
  return qemuResults(qemu, cpu, program);
}

struct InterpreterRun {
  StopReason reason = StopReason::kRunning;
  std::string detail;
  std::vector<u32> words;  // the result buffer, count first
  u64 instructions = 0;
};

// Loads the ELF into a fresh machine, runs it from its entry with every
// register zero and reads the result buffer whose address it left in a0.
InterpreterRun runOnInterpreter(const std::filesystem::path& path) {
  InterpreterRun result;
  std::ifstream in(path, std::ios::binary);
  const std::vector<u8> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto memory = std::make_unique<Memory>();
  Cpu cpu(*memory);
  ElfImage image;
  std::string error;
  if (!loadElf(file, *memory, image, error)) {
    ADD_FAILURE() << path << ": " << error;
    return result;
  }
  cpu.s.reset(image.entry);
  cpu.run(kInstructionLimit);
  result.reason = cpu.stopReason;
  result.detail = cpu.stopDetail;
  result.instructions = cpu.executed;
  const u32 buffer = cpu.s.gpr[kA0].uw[0];
  const u32 count = memory->read<u32>(buffer);
  if (count > kResultCapacity) return result;
  for (u32 k = 0; k <= count; ++k) result.words.push_back(memory->read<u32>(buffer + 4 * k));
  return result;
}

std::string hexWords(const std::vector<u32>& words) {
  std::string text;
  for (u32 w : words) text += text::format("{:08X} ", w);
  return text;
}

class Differential : public testing::TestWithParam<Program> {
protected:
  std::string name() const { return GetParam().name; }
  std::filesystem::path build(const std::string& suffix) const {
    return fixture("differential-" + name() + suffix);
  }

  void SetUp() override {
    expected_ = native(name());
    ASSERT_GE(expected_.size(), 2u) << "the host build left no results";
    ASSERT_EQ(expected_.size(), expected_[0] + 1u);
  }

  void expectFinishedWithResults(const InterpreterRun& run) const {
    EXPECT_EQ(run.reason, StopReason::kBreak) << run.detail;
    EXPECT_TRUE(run.detail.starts_with("break 0 at 0x")) << run.detail;
    EXPECT_EQ(run.words, expected_) << "interpreter: " << hexWords(run.words) << "\nhost:        " << hexWords(expected_);
  }

  std::vector<u32> expected_;
};

TEST_P(Differential, R5900BuildOnTheInterpreterMatchesTheHost) {
  const InterpreterRun run = runOnInterpreter(build(".elf"));
  expectFinishedWithResults(run);
  EXPECT_GT(run.instructions, 10'000u) << "the program did real work";
}

TEST_P(Differential, MipsIIBuildUnderQemuMatchesTheHost) {
  EXPECT_EQ(underQemu("qemu-mipsel", "24Kf", build("-mips2")), expected_);
}

TEST_P(Differential, MipsIIIBuildUnderQemuMatchesTheHost) {
  EXPECT_EQ(underQemu("qemu-mipsn32el", "R4000", build("-n32")), expected_);
}

// The n32 build (64-bit registers, its own start file, no DMULT or DDIV)
// runs on the interpreter too: its bare-machine path ends with BREAK.
TEST_P(Differential, MipsIIIBuildOnTheInterpreterMatchesTheHost) {
  const InterpreterRun run = runOnInterpreter(build("-n32"));
  if (GetParam().n32OnInterpreter) {
    expectFinishedWithResults(run);
  } else {
    EXPECT_EQ(run.reason, StopReason::kUnimplemented) << run.detail;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Differential, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& param) { return std::string(param.param.name); });

TEST(DifferentialOracle, TheHostComputesTheCrcCheckValue) {
  const std::vector<u32> words = native("crc32");
  ASSERT_GE(words.size(), 3u);
  EXPECT_EQ(words[1], kCrcCheckValue);  // by table
  EXPECT_EQ(words[2], kCrcCheckValue);  // bit by bit
}

}  // namespace
