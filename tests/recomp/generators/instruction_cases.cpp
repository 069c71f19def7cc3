// Writes the translation unit of the instruction cases: every word of the
// assembled table of instruction forms, every op/funct/rs/rt pattern with
// random fields (MMI and FPU words also with one register as two operands)
// and 10,000 random words, each that the code generator translates,
// as a small function of generated form. Usage: instruction_cases <forms.bin> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/r5900_types.h"
#include "recomp/emit_instruction.h"
#include "recomp/instruction_text.h"
#include "recomp/word_class.h"
#include "write_source.h"

namespace {

constexpr int kRandomWords = 10'000;
constexpr int kVariantsPerPattern = 2;
constexpr unsigned kSeed = 0x5EED2500;
constexpr u32 kCasePc = 0x00400000;  // the cases' addresses, one word apart

// Groups whose slots a field selects, and the field.
struct Pattern {
  u32 fixed;       // bits that name the pattern
  u32 freeBits;    // bits left random
};

u32 field(u32 value, int shift) { return value << shift; }

std::vector<Pattern> patterns() {
  std::vector<Pattern> out;
  constexpr u32 kAll = 0x03FFFFFF;          // everything below op
  constexpr u32 kBelowFunct = 0x03FFFFC0;   // everything but op and funct
  constexpr u32 kBelowRs = 0x001FFFFF;      // everything but op and rs
  for (u32 op = 0; op < 64; ++op) out.push_back({field(op, 26), kAll});
  for (u32 f = 0; f < 64; ++f) out.push_back({f, kBelowFunct});                                 // SPECIAL
  for (u32 rt = 0; rt < 32; ++rt) out.push_back({field(1, 26) | field(rt, 16), 0x03E0FFFF});   // REGIMM
  for (u32 op : {16u, 17u, 18u}) {
    for (u32 rs = 0; rs < 32; ++rs) out.push_back({field(op, 26) | field(rs, 21), kBelowRs});
  }
  for (u32 rs : {16u, 20u}) {  // COP1 S and W, by funct
    for (u32 f = 0; f < 64; ++f) out.push_back({field(17, 26) | field(rs, 21) | f, 0x001FFFC0});
  }
  for (u32 f = 0; f < 64; ++f) {
    out.push_back({field(16, 26) | field(16, 21) | f, 0x001FFFC0});  // COP0 CO
    out.push_back({field(18, 26) | (1u << 25) | f, 0x01FFFFC0});     // VU0 macro
    out.push_back({field(28, 26) | f, kBelowFunct});                 // MMI
  }
  for (u32 f : {8u, 9u, 40u, 41u, 48u, 49u}) {  // MMI0-MMI3, PMFHL, PMTHL by sa
    for (u32 sa = 0; sa < 32; ++sa) out.push_back({field(28, 26) | field(sa, 6) | f, 0x03FFF800});
  }
  return out;
}

bool translated(u32 word) { return !recomp::hasDelaySlot(word) && !recomp::needsInterpreter(word); }

// A register field copied into another: the same register as two operands,
// or as operand and result.
u32 copyField(u32 word, int from, int to) {
  constexpr u32 kRegister = 31;
  return (word & ~(kRegister << to)) | (((word >> from) & kRegister) << to);
}

// MMI words with rt = rs and rd = rs; FPU words with ft = fs and fd = fs.
std::vector<u32> aliased(u32 word) {
  constexpr int kRs = 21, kRt = 16, kRd = 11, kSa = 6;
  switch (word >> 26) {
    case r5900::op::kMmi: return {copyField(word, kRs, kRt), copyField(word, kRs, kRd)};
    case r5900::op::kCop1: return {copyField(word, kRd, kRt), copyField(word, kRd, kSa)};
    default: return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: instruction_cases <forms.bin> <output.cpp>\n");
    return 1;
  }
  std::ifstream forms(argv[1], std::ios::binary);
  if (!forms) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(forms)), std::istreambuf_iterator<char>());
  std::vector<u32> words;
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
    u32 w = 0;
    for (int b = 3; b >= 0; --b) w = w << 8 | static_cast<unsigned char>(bytes[k + b]);
    words.push_back(w);
  }
  std::mt19937 random(kSeed);
  for (const Pattern& p : patterns()) {
    for (int v = 0; v < kVariantsPerPattern; ++v) {
      const u32 w = p.fixed | (static_cast<u32>(random()) & p.freeBits);
      words.push_back(w);
      for (u32 a : aliased(w)) words.push_back(a);
    }
  }
  // Random words until kRandomWords of them are translated.
  for (int k = 0; k < kRandomWords;) {
    const u32 w = static_cast<u32>(random());
    words.push_back(w);
    if (translated(w)) ++k;
  }

  std::string out =
      "// Written by the recompiler tests' case generator.\n#include <bit>\n#include \"recomp/runtime.h\"\n"
      "#include \"recomp/instruction_cases.h\"\n\nnamespace {\n";
  std::string rows;
  size_t count = 0;
  for (u32 word : words) {
    if (!translated(word)) continue;
    const u32 pc = kCasePc + static_cast<u32>(count) * 4;
    const std::string statement = recomp::emitInstruction(word, pc);
    out += text::format(
        "uint32_t case_{}(Cpu& c, uint32_t entry) {{\n  CpuState& s = c.s;\n  Memory& m = c.mem;\n  uint64_t n = 0;\n"
        "  (void)s; (void)m;\n  ++n;{}{}\n  RC_EXIT(entry + 4);\n}}\n",
        count, statement.empty() ? "" : " ", statement);
    rows += text::format("  {{{}, {}, case_{}}},\n", recomp::hexLiteral(word), recomp::hexLiteral(pc), count);
    ++count;
  }
  out += "}  // namespace\n\nextern const InstructionCase kInstructionCases[] = {\n" + rows + "};\n";
  out += text::format("extern const size_t kInstructionCaseCount = {};\n", count);

  return writeSource(argv[2], out);
}
