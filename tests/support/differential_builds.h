#pragma once
// The builds of the differential programs (tests/fixtures/differential) that
// run outside the emulator: the host's build and the MIPS Linux builds under
// qemu. Each writes its result buffer, the count word then the words.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/types.h"
#include "support/process.h"
#include "support/reference_tools.h"

namespace testing_support {

inline std::vector<u32> wordsOf(const std::string& bytes) {
  std::vector<u32> words(bytes.size() / 4);
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// A qemu from differential-tools.txt ("qemu-mipsel", "qemu-mipsn32el").
inline std::string differentialTool(const std::string& name) {
  return listedTool(fixture("differential-tools.txt"), name);
}

// The words a command writes to its standard output.
inline std::vector<u32> commandWords(const std::string& command) {
  return wordsOf(commandOutput(command + " </dev/null"));
}

// The host's build of the program at `scale` (1 when 0).
inline std::vector<u32> nativeResults(const std::string& name, u32 scale = 0) {
  std::string command = shellQuote(fixture("differential-" + name + "-native").string());
  if (scale != 0) command += " " + std::to_string(scale);
  return commandWords(command);
}

// A Linux build under qemu as `cpu` at `scale` (1 when 0).
inline std::vector<u32> qemuResults(const std::string& qemu, const char* cpu, const std::filesystem::path& program,
                                    u32 scale = 0) {
  std::string command = shellQuote(differentialTool(qemu)) + " -cpu " + cpu + " " + shellQuote(program.string());
  if (scale != 0) command += " " + std::to_string(scale);
  return commandWords(command);
}

}  // namespace testing_support
