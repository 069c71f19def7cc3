// The generator's word classes and operand texts against GNU objdump: over
// every op/funct/rs/rt pattern, in several forms of the other fields (the
// disassembler names a word only when its must-be-zero fields are zero),
// branches are exactly what the disassembler calls branches and jumps, and
// the words left to the interpreter are the system instructions and what it
// cannot name. Immediate and load/store texts name its operands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "recomp/emit_instruction.h"
#include "recomp/word_class.h"
#include "support/process.h"
#include "support/r5900_asm.h"
#include "support/temp_dir.h"

namespace {

using testing_support::commandOutput;
using testing_support::referenceTool;
using testing_support::shellQuote;

// One result per input word, indexed by the word's position.
struct Disassembled {
  std::string mnemonic;  // empty where objdump prints .word
  std::string operands;
};

// objdump -D over raw little-endian R5900 words, one result per word.
std::vector<Disassembled> disassemble(const std::vector<uint32_t>& words) {
  testing_support::TempDir dir;
  const std::filesystem::path bin = dir.path() / "words.bin";
  {
    std::ofstream out(bin, std::ios::binary);
    for (uint32_t w : words) out.write(reinterpret_cast<const char*>(&w), 4);
  }
  const std::string listing = commandOutput(shellQuote(referenceTool("objdump")) +
                                            " -D -b binary -m mips:5900 -EL -M gpr-names=numeric " +
                                            shellQuote(bin.string()));
  std::vector<Disassembled> out(words.size());
  std::istringstream lines(listing);
  std::string line;
  // Captures the hex address, the mnemonic and the first operand token after it. Operands
  // containing spaces would be cut at the first space.
  const std::regex row(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(\S+)\s*(\S*))");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, match, row)) continue;
    // The address is in bytes, so row "1c:" belongs to word 0x1c / 4 = 7. Rows outside the range
    // and .word rows leave the entry empty.
    const size_t index = std::stoul(match[1].str(), nullptr, 16) / 4;
    if (index >= out.size() || match[2].str() == ".word") continue;
    out[index] = {match[2].str(), match[3].str()};
  }
  return out;
}

// Treats every mnemonic that starts with b or j as a branch, except break.
bool namesBranch(const std::string& mnemonic) {
  return (mnemonic.starts_with("b") && mnemonic != "break") || mnemonic.starts_with("j");
}

// Each pattern in forms with each combination of rs, rt and rd set.
std::vector<uint32_t> patternWords() {
  std::vector<uint32_t> patterns;
  for (uint32_t op = 0; op < 64; ++op) patterns.push_back(op << 26);
  for (uint32_t f = 0; f < 64; ++f) patterns.push_back(f);
  for (uint32_t rt = 0; rt < 32; ++rt) patterns.push_back(1u << 26 | rt << 16);
  for (uint32_t op : {16u, 17u, 18u}) {
    for (uint32_t rs = 0; rs < 32; ++rs) {
      for (uint32_t rt = 0; rt < 4; ++rt) patterns.push_back(op << 26 | rs << 21 | rt << 16);
    }
  }
  std::vector<uint32_t> words;
  for (uint32_t p : patterns) {
    const bool special = (p >> 26) == 0;
    const uint32_t cop = (p >> 26) >= 16 && (p >> 26) <= 18;
    for (uint32_t form = 0; form < 8; ++form) {
      uint32_t w = p;
      if (form & 1) w |= 5u << 21;
      if ((form & 2) && !cop) w |= 6u << 16;
      if (form & 4) w |= 7u << 11;
      if (!special && !cop && (form & 4)) w |= 0x24;
      words.push_back(w);
    }
  }
  return words;
}

// At least 500 words must be named. The only mnemonic whose branch class may differ from
// hasDelaySlot is jalx.
TEST(WordClass, BranchesAreWhatTheDisassemblerCallsBranchesAndJumps) {
  const std::vector<uint32_t> words = patternWords();
  const std::vector<Disassembled> names = disassemble(words);
  std::set<std::string> differences;
  size_t named = 0;
  for (size_t k = 0; k < words.size(); ++k) {
    if (names[k].mnemonic.empty()) continue;
    ++named;
    if (recomp::hasDelaySlot(words[k]) != namesBranch(names[k].mnemonic)) differences.insert(names[k].mnemonic);
  }
  EXPECT_GT(named, 500u);
  // Opcode 29 is JALX on other MIPS processors; the R5900 does not have it.
  EXPECT_EQ(differences, (std::set<std::string>{"jalx"}));
}

// The expected interpreter words are: syscall, break, bc2* branches, opcode 16 with nonzero rs,
// and any opcode objdump named in none of its forms.
TEST(WordClass, TheInterpreterKeepsSystemWordsAndWhatTheDisassemblerCannotName) {
  const std::vector<uint32_t> words = patternWords();
  const std::vector<Disassembled> names = disassemble(words);
  std::set<uint32_t> namedOpcodes;
  for (size_t k = 0; k < words.size(); ++k) {
    if (!names[k].mnemonic.empty()) namedOpcodes.insert(words[k] >> 26);
  }
  std::set<std::string> differences;
  for (size_t k = 0; k < words.size(); ++k) {
    const std::string& m = names[k].mnemonic;
    const uint32_t op = words[k] >> 26;
    const bool system = m == "syscall" || m == "break" || m.starts_with("bc2");
    const bool cop0 = op == 16 && ((words[k] >> 21) & 31) != 0;
    const bool expected = system || cop0 || !namedOpcodes.contains(op);
    if (recomp::needsInterpreter(words[k]) != expected) differences.insert(m.empty() ? ".word" : m);
  }
  EXPECT_EQ(differences, (std::set<std::string>{"jalx"}));
}

// Operands as numbers: registers of any file and the immediate.
struct Operands {
  std::vector<long long> registers;
  long long immediate = 0;
  bool operator==(const Operands&) const = default;
};

// Base 0 accepts decimal, 0x hex and a leading minus.
long long number(const std::string& token) { return std::stoll(token, nullptr, 0); }

// Registers are collected in printed order. The immediate is the first number that sits between
// the start or a comma and either "(" or the end. For example, "$5,-12($6)" gives registers 5 and
// 6 and immediate -12.
Operands fromObjdump(const std::string& text) {
  Operands out;
  const std::regex reg(R"(\$(?:f|vf)?(\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), reg), end; it != end; ++it) {
    out.registers.push_back(number((*it)[1].str()));
  }
  const std::regex imm(R"((?:^|,)(-?(?:0x[0-9a-f]+|\d+))(?:\(|$))");
  std::smatch match;
  if (std::regex_search(text, match, imm)) out.immediate = number(match[1].str());
  return out;
}

// From the generated text: the address's base and offset, or the
// immediate; the data register first, in objdump's order (rt, rs).
Operands fromText(std::string text, bool memory) {
  Operands out;
  long long base = -1;
  const std::regex address(R"(\(RC_W\((\d+)\) \+ 0x([0-9A-F]{8})u\))");
  std::smatch match;
  if (memory && std::regex_search(text, match, address)) {
    base = number(match[1].str());
    out.immediate = static_cast<int32_t>(std::stoul(match[2].str(), nullptr, 16));
    text = match.prefix().str() + match.suffix().str();
  }
  const std::regex reg(R"((?:RC_R|RC_W)\((\d+)\)|s\.(?:gpr|fpr|vf)\[(\d+)\])");
  for (std::sregex_iterator it(text.begin(), text.end(), reg), end; it != end; ++it) {
    out.registers.push_back(number((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
  }
  if (base >= 0) out.registers.push_back(base);
  if (!memory) {
    const std::regex imm(R"((0x[0-9A-F]{8})u|(-?\d+)ll|[&|^] (\d+);)");
    if (std::regex_search(text, match, imm)) {
      if (match[1].matched) out.immediate = static_cast<int32_t>(std::stoul(match[1].str(), nullptr, 16));
      if (match[2].matched) out.immediate = number(match[2].str());
      if (match[3].matched) out.immediate = number(match[3].str());
    }
  }
  return out;
}

// The fixed seed keeps the words the same on every run. Each opcode from 8 to 63 gets 12 words,
// with rs and rt from 1 to 31 and a random low half.
TEST(WordClass, ImmediateAndLoadStoreTextsNameTheDisassemblersOperands) {
  std::mt19937 random(2501);
  std::vector<uint32_t> words;
  for (uint32_t op = 8; op < 64; ++op) {
    for (int k = 0; k < 12; ++k) {
      const uint32_t rs = random() % 31 + 1;
      const uint32_t rt = random() % 31 + 1;
      words.push_back(op << 26 | rs << 21 | rt << 16 | (random() & 0xFFFF));
    }
  }
  const std::vector<Disassembled> names = disassemble(words);
  size_t compared = 0;
  for (size_t k = 0; k < words.size(); ++k) {
    const uint32_t op = words[k] >> 26;
    const bool immediate = (op >= 8 && op <= 14) || op == 24 || op == 25;
    const bool memory = op >= 26 && op != 28 && op != 29;
    // Only named words of the immediate, memory or LUI (15) opcodes are compared.
    if (names[k].mnemonic.empty() || (!immediate && !memory && op != 15)) continue;
    const std::string text = recomp::emitInstruction(words[k], 0x00400000);
    // Words without text, or those handed to the interpreter, have no operands to compare.
    if (text.empty() || text.starts_with("rc::interp")) continue;
    Operands want = fromObjdump(names[k].operands);
    // objdump prints LUI's 16-bit field, while the text holds the value shifted: 0x1234 becomes
    // 0x12340000.
    if (op == 15) want.immediate = static_cast<int32_t>(static_cast<uint32_t>(want.immediate) << 16);  // LUI
    EXPECT_EQ(fromText(text, memory).registers, want.registers) << names[k].mnemonic << " " << names[k].operands << ": " << text;
    EXPECT_EQ(fromText(text, memory).immediate, want.immediate) << names[k].mnemonic << " " << names[k].operands << ": " << text;
    ++compared;
  }
  // More than 300 of the words must have been compared.
  EXPECT_GT(compared, 300u);
}

}  // namespace
