#pragma once
// R5900 words made by the assembler from tests/fixtures/r5900-asm: a table's
// words with its labels, and the reference tools (objdump, qemu) the tests
// compare against.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace testing_support {

inline std::filesystem::path r5900AsmDir() { return std::filesystem::path(VELMIRE_FIXTURE_DIR) / "r5900-asm"; }

// One assembled table: <name>.bin (little-endian words) and <name>.sym
// ("<hex offset> <label>" lines).
class AsmTable {
public:
  explicit AsmTable(const std::string& name) : name_(name) {
    std::ifstream bin(r5900AsmDir() / (name + ".bin"), std::ios::binary);
    std::ifstream sym(r5900AsmDir() / (name + ".sym"));
    if (!bin || !sym) {
      ADD_FAILURE() << "assembled table " << name << " is missing";
      return;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32_t w = 0;
      for (int b = 3; b >= 0; --b) w = w << 8 | static_cast<uint8_t>(bytes[i + b]);
      words_.push_back(w);
    }
    std::string line;
    while (std::getline(sym, line)) {
      std::istringstream fields(line);
      std::string offset, label;
      if (fields >> offset >> label) offsets_[label] = static_cast<uint32_t>(std::stoul(offset, nullptr, 16));
    }
  }

  const std::vector<uint32_t>& words() const { return words_; }
  const std::map<std::string, uint32_t>& labels() const { return offsets_; }

  // Byte offset of a label.
  uint32_t offset(const std::string& label) const {
    auto it = offsets_.find(label);
    if (it == offsets_.end()) {
      ADD_FAILURE() << "no label " << label << " in " << name_;
      return 0;
    }
    return it->second;
  }
  // The word at a label.
  uint32_t word(const std::string& label) const {
    const uint32_t at = offset(label) / 4;
    return at < words_.size() ? words_[at] : 0;
  }
  // The words from a label up to the next label (or the end).
  std::vector<uint32_t> snippet(const std::string& label) const {
    const uint32_t begin = offset(label);
    uint32_t end = static_cast<uint32_t>(words_.size() * 4);
    for (const auto& [other, at] : offsets_) {
      if (at > begin && at < end) end = at;
    }
    return {words_.begin() + begin / 4, words_.begin() + end / 4};
  }

private:
  std::string name_;
  std::vector<uint32_t> words_;
  std::map<std::string, uint32_t> offsets_;
};

// A reference tool's path from r5900-asm/tools.txt ("objdump", "qemu").
inline std::string referenceTool(const std::string& name) { return listedTool(r5900AsmDir() / "tools.txt", name); }

// Runs a freestanding MIPS32 reference program of r5900-asm under qemu
// (24Kf FPU) with `input` on its standard input; one hexadecimal word per
// output line.
inline std::vector<uint32_t> mipselResults(const std::string& program, const std::string& input) {
  TempDir dir;
  const std::filesystem::path inputFile = dir.write("input.txt", input);
  const std::string command = shellQuote(referenceTool("qemu")) + " -cpu 24Kf " +
                              shellQuote((r5900AsmDir() / program).string()) + " < " + shellQuote(inputFile.string());
  std::istringstream lines(commandOutput(command));
  std::vector<uint32_t> results;
  std::string line;
  while (std::getline(lines, line)) results.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
  return results;
}

}  // namespace testing_support
