// The interpreter against references nobody here wrote: the disassembler
// names every encoding the interpreter carries out, and FPU results that are
// plain IEEE single precision on the R5900 match a MIPS32 FPU under qemu.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/format.h"
#include "ee/r5900_decode.h"
#include "support/ee_machine.h"
#include "support/r5900_asm.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using r5900::OpGroup;
using r5900::OpSlot;
using r5900::SlotKind;

// Where the interpreter's name differs from the disassembler's on purpose.
const std::map<std::string, std::string> kDeliberateDifferences = {
    {"CVT.W.S", "trunc.w.s"},  // the R5900's CVT.W.S truncates: GNU names it by what it does
};

// Lowercases byte by byte as ASCII; the cast to unsigned char keeps bytes above 0x7F out of the
// negative range that std::tolower does not accept. For example, "ADD.S" becomes "add.s".
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Offset -> mnemonic, from objdump's listing of a raw little-endian R5900 binary.
std::map<uint32_t, std::string> disassemble(const std::string& table) {
  // objdump reads the table's .bin file as raw little-endian words for the mips:5900 machine, so
  // each key in the result is the byte offset of a word from the start of the file.
  const std::string command = shellQuote(referenceTool("objdump")) + " -D -b binary -m mips:5900 -EL " +
                              shellQuote((r5900AsmDir() / (table + ".bin")).string());
  std::map<uint32_t, std::string> mnemonics;
  // Only listing lines that give a hex offset, a colon, an eight-digit word and then a mnemonic
  // match; headers and label lines are skipped.
  const std::regex line(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(\S+))");
  std::istringstream listing(commandOutput(command));
  std::string text;
  std::smatch match;
  while (std::getline(listing, text)) {
    // The offset is parsed as hex, so "1c" becomes key 28, which is the eighth word.
    if (std::regex_search(text, match, line)) mnemonics[std::stoul(match[1], nullptr, 16)] = match[2];
  }
  return mnemonics;
}

// A depth-first walk of the decode tree: kGroup slots recurse into their sub-group, and kExecuted
// slots are recorded. Every other kind is skipped. The (group, code) pair is kept instead of the
// slot alone so that a failure can name both.
void collectExecutedSlots(const OpGroup& group, std::vector<std::pair<const OpGroup*, int>>& out) {
  for (int code = 0; code < group.size; ++code) {
    const OpSlot& slot = group.slots[code];
    if (slot.kind == SlotKind::kGroup) collectExecutedSlots(*slot.group, out);
    if (slot.kind == SlotKind::kExecuted) out.emplace_back(&group, code);
  }
}

TEST(CpuReference, EveryImplementedEncodingIsNamedAlikeByTheDisassembler) {
  const AsmTable opcodes("opcodes");
  const std::map<uint32_t, std::string> objdump = disassemble("opcodes");
  // Equal counts mean objdump gave exactly one line per word, so word k lines up with offset 4*k
  // below.
  ASSERT_EQ(objdump.size(), opcodes.words().size());

  std::set<const OpSlot*> covered;
  for (size_t k = 0; k < opcodes.words().size(); ++k) {
    const uint32_t word = opcodes.words()[k];
    const r5900::Decoded d = r5900::decode(word);
    // For example, word k = 3 sits at byte offset 12; at() throws if objdump produced no line
    // there.
    const std::string where = text::format("word {:08X} ({})", word, objdump.at(4 * k));
    ASSERT_EQ(d.slot->kind, SlotKind::kExecuted) << where;
    const std::string ours = d.slot->mnemonic;
    // The table is looked up by the interpreter's mnemonic, so CVT.W.S is compared with
    // "trunc.w.s" instead of "cvt.w.s".
    const auto different = kDeliberateDifferences.find(ours);
    EXPECT_EQ(different == kDeliberateDifferences.end() ? lower(ours) : different->second, objdump.at(4 * k))
        << where;
    covered.insert(d.slot);
  }

  // Every encoding the interpreter carries out was among the words.
  std::vector<std::pair<const OpGroup*, int>> executed;
  collectExecutedSlots(r5900::kMainGroup, executed);
  // The lower bound stops the coverage loop below from passing vacuously when the walk finds
  // almost nothing.
  EXPECT_GT(executed.size(), 150u);
  for (const auto& [group, code] : executed) {
    // The slot is matched by address, so decode() must return pointers into the same tables the
    // walk visited.
    EXPECT_TRUE(covered.count(&group->slots[code]))
        << group->name << " encoding " << code << " (" << group->slots[code].mnemonic << ") was not checked";
  }
}

// Operations whose R5900 results on finite operands that do not overflow are
// IEEE single precision, as a MIPS32 FPU computes them.
enum class Shape { kBinary, kDivide, kCompare, kUnary, kSqrt, kTruncate, kFromInt };

struct Operation {
  const char* label;
  Shape shape;
  // The result is computed in double precision, where float overflow cannot happen. A nullptr
  // means the operation's cases are never filtered this way.
  double (*exact)(double, double);  // to leave out results that overflow
};

const Operation kOperations[] = {
    {"add_s", Shape::kBinary, [](double a, double b) { return a + b; }},
    {"sub_s", Shape::kBinary, [](double a, double b) { return a - b; }},
    {"mul_s", Shape::kBinary, [](double a, double b) { return a * b; }},
    {"div_s", Shape::kDivide, [](double a, double b) { return a / b; }},
    {"c_eq_s", Shape::kCompare, nullptr},
    {"c_lt_s", Shape::kCompare, nullptr},
    {"c_le_s", Shape::kCompare, nullptr},
    {"abs_s", Shape::kUnary, nullptr},
    {"neg_s", Shape::kUnary, nullptr},
    {"sqrt_s", Shape::kSqrt, nullptr},
    {"trunc_w_s", Shape::kTruncate, nullptr},
    {"cvt_s_w", Shape::kFromInt, nullptr},
};

// The list mixes zeros of both signs with values near the float limits and the int32 limits. This
// lets the filters below drop overflowing sums and products and out-of-range truncations.
const float kOperands[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.0f, -2.75f, 0.1f, 1e-3f, -7.25e5f, 1.5e20f,
                           -3.3e-15f, 123456.79f, 16777215.0f, 1e-30f, 2.5e30f, 3.14159265f, -2.71828f,
                           1e38f, -2e-38f, 2147483392.0f, -2147483648.0f};
// 16777217 is 2^24 + 1, which has no exact float form, so CVT.S.W must round it. INT32_MIN and
// 0x7FFFFFFF test the ends of the range.
const int32_t kIntegers[] = {0, 1, -1, 7, 16777217, 0x7FFFFFFF, INT32_MIN, 123456789, -987654321};

struct Case {
  const Operation* op;
  // These hold raw bit patterns. For one-operand shapes both fields carry the same value.
  uint32_t fs, ft;
};

std::vector<Case> crossCheckCases() {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  std::vector<Case> cases;
  for (const Operation& op : kOperations) {
    switch (op.shape) {
      case Shape::kBinary:
      case Shape::kDivide:
      case Shape::kCompare:
        for (float a : kOperands) {
          for (float b : kOperands) {
            // -0.0f == 0.0f, so both zero divisors are skipped.
            if (op.shape == Shape::kDivide && b == 0.0f) continue;  // the console's own rule
            // For example, mul_s on 1e38f and 2.5e30f gives 2.5e68 ≥ FLT_MAX and is dropped.
            // Compare operations have no exact function and keep every pair.
            if (op.exact && std::fabs(op.exact(a, b)) >= kFloatMax) continue;
            cases.push_back({&op, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)});
          }
        }
        break;
      case Shape::kUnary:
      case Shape::kSqrt:
      case Shape::kTruncate:
        for (float a : kOperands) {
          // signbit also drops -0.0f, not only the negative values.
          if (op.shape == Shape::kSqrt && std::signbit(a)) continue;
          // The test is written with ! so that a NaN would fail it too. 2147483392.0f and
          // -2147483648.0f pass, while 1e38f does not.
          if (op.shape == Shape::kTruncate && !(a < 2147483520.0f && a >= -2147483648.0f)) continue;
          cases.push_back({&op, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(a)});
        }
        break;
      case Shape::kFromInt:
        // static_cast keeps the two's-complement bits, so -1 becomes 0xFFFFFFFF.
        for (int32_t v : kIntegers) cases.push_back({&op, static_cast<uint32_t>(v), static_cast<uint32_t>(v)});
        break;
    }
  }
  return cases;
}

TEST(CpuReference, FpuResultsMatchAMips32FpuUnderQemu) {
  const AsmTable r5900("fpu-crosscheck");
  // Both tables hold the same labels; one is encoded for the R5900 and the other for MIPS32.
  const AsmTable mips32("fpu-crosscheck-mips32");
  const std::vector<Case> cases = crossCheckCases();
  // This guards against the filters quietly emptying most of the cross-check.
  ASSERT_GT(cases.size(), 2000u);

  std::string input;
  // Each input line gives the MIPS32 instruction word, the fs bits and the ft bits in hex. The
  // reference program answers with one "fd fcsr" line per input line, in the same order.
  for (const Case& c : cases) input += text::format("{:08x} {:08x} {:08x}\n", mips32.word(c.op->label), c.fs, c.ft);
  TempDir dir;
  const std::filesystem::path inputFile = dir.write("cases.txt", input);
  const std::string command = shellQuote(referenceTool("qemu")) + " -cpu 24Kf " +
                              shellQuote((r5900AsmDir() / "fpu-reference").string()) + " < " +
                              shellQuote(inputFile.string());
  std::istringstream reference(commandOutput(command));

  EeMachine m;
  size_t compared = 0;
  for (const Case& c : cases) {
    uint32_t fd = 0;
    uint32_t fcsr = 0;
    std::string line;
    // Running out of lines means qemu answered fewer cases than were sent.
    ASSERT_TRUE(std::getline(reference, line)) << "qemu gave " << compared << " results for " << cases.size();
    std::istringstream(line) >> std::hex >> fd >> fcsr;

    const uint32_t word = r5900.word(c.op->label);
    const r5900::Instruction i{word};
    // Clearing the machine keeps registers and fcr31 from one case out of the next.
    m.clear();
    // The operands go where the R5900 word names them; a unary operation
    // has its operand in both fields (SQRT reads ft, where GNU as writes fs).
    m.s.fpr[i.fs()] = std::bit_cast<float>(c.fs);
    m.s.fpr[i.ft()] = std::bit_cast<float>(c.ft);
    m.execute(word);
    const std::string what = text::format("{} {:08X} {:08X}", c.op->label, c.fs, c.ft);
    if (c.op->shape == Shape::kCompare) {
      // Compares write no FPR, so only condition bit 23 is checked.
      EXPECT_EQ((m.s.fcr31 >> 23) & 1, (fcsr >> 23) & 1) << what;
    } else {
      // Comparing hex strings of the bits keeps -0 apart from +0 and prints the bits on failure.
      // The R5900 words must write their result to f0.
      EXPECT_EQ(text::format("{:08X}", std::bit_cast<uint32_t>(m.s.fpr[0])), text::format("{:08X}", fd)) << what;
    }
    ++compared;
  }
  EXPECT_EQ(compared, cases.size());
}

}  // namespace
