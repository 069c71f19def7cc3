// Decoding of the multimedia group: the encodings left out stop the run
// under their group's name, and every encoding of MMI, MMI0-MMI3, PMFHL and
// PMTHL that the interpreter carries out is one the disassembler names, by
// the same name.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "common/format.h"
#include "ee/mmi_cases.h"
#include "ee/r5900_decode.h"
#include "ee/r5900_types.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
using r5900::OpGroup;
using r5900::SlotKind;

// Builds the stop detail the interpreter is expected to give: the group name, then the word and
// the pc, each as eight upper-case hex digits.
std::string stopText(const char* name, uint32_t word, uint32_t pc) {
  return text::format("{} (opcode 0x{:08X} at 0x{:08X})", name, word, pc);
}

// Each label's word is executed at kPc and must stop as unimplemented, with a detail naming the
// expected group. Decoding the same word on its own must land in an undefined slot of a group with
// that name.
TEST(MmiDecode, EncodingsLeftOutStopUnderTheirGroupsName) {
  struct Case {
    const char* label;
    const char* name;
  };
  const Case cases[] = {
      {"pmaddw", "MMI2"},         {"pmsubw", "MMI2"},         {"pdivw", "MMI2"},          {"pdivbw", "MMI2"},
      {"pmaddh", "MMI2"},         {"phmadh", "MMI2"},         {"pmsubh", "MMI2"},         {"phmsbh", "MMI2"},
      {"pmadduw", "MMI3"},        {"pdivuw", "MMI3"},         {"pext5", "MMI0"},          {"ppac5", "MMI0"},
      {"padsbh", "MMI1"},         {"mmi_funct_2", "MMI"},     {"mmi0_sa_11", "MMI0"},     {"mmi1_sa_0", "MMI1"},
      {"mmi2_sa_1", "MMI2"},      {"mmi3_sa_1", "MMI3"},      {"pmfhl_slw", "PMFHL variant"},
      {"pmfhl_lh", "PMFHL variant"}, {"pmfhl_sh", "PMFHL variant"}, {"pmfhl_sa_5", "PMFHL variant"},
      {"pmthl_sa_1", "PMTHL variant"},
  };
  // One machine serves every case, so clear() runs first each time; otherwise the previous case's
  // stop reason and registers would carry over.
  EeMachine m;
  constexpr uint32_t kPc = 0x00100040;
  for (const Case& c : cases) {
    m.clear();
    const uint32_t word = mmi_cases::table().word(c.label);
    m.execute(word, kPc);
    EXPECT_EQ(m.cpu.stopReason, StopReason::kUnimplemented) << c.label;
    EXPECT_EQ(m.cpu.stopDetail, stopText(c.name, word, kPc)) << c.label;
    const r5900::Decoded d = r5900::decode(word);
    EXPECT_EQ(d.slot->kind, SlotKind::kUndefined) << c.label;
    EXPECT_STREQ(d.group->name, c.name) << c.label;
    // Nothing else happened: HI, LO and rd are as they were.
    EXPECT_EQ(m.s.gpr[3].ud[0] | m.s.gpr[3].ud[1] | m.s.hi.ud[0] | m.s.lo.ud[0], 0u) << c.label;
  }
}

// Every encoding of a group, each with register fields in a few patterns:
// the disassembler names a word only when the fields an instruction does not
// use are zero.
struct Probe {
  // The group whose slot this word is meant to reach; decoding the word must yield this same
  // group.
  const OpGroup* group;
  // The slot index: the funct for kMmiGroup, or the sa field for the sub-groups.
  int code;
  uint32_t word;
};

// Puts the MMI major opcode in bits 26-31; each probe ORs its funct, sa and register fields into
// this.
constexpr uint32_t kMmiOp = uint32_t{r5900::op::kMmi} << 26;
// Values for the rs, rt and rd fields, placed at bits 21, 16 and 11. The patterns zero different
// fields, so that one of them leaves the unused fields of an instruction at zero.
constexpr uint32_t kFieldPatterns[][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {0, 0, 3}, {1, 0, 0}, {1, 2, 0}};

// Yields six probes per encoding: one for each funct slot of kMmiGroup that is not itself a
// sub-group, and one for each sa value of each sub-group under its funct.
std::vector<Probe> probes() {
  struct Keyed {
    const OpGroup* group;
    uint32_t funct;  // the funct of a group keyed by sa
  };
  const Keyed sub[] = {{&r5900::kMmi0Group, r5900::mmiop::kMmi0}, {&r5900::kMmi1Group, r5900::mmiop::kMmi1},
                       {&r5900::kMmi2Group, r5900::mmiop::kMmi2}, {&r5900::kMmi3Group, r5900::mmiop::kMmi3},
                       {&r5900::kPmfhlGroup, r5900::mmiop::kPmfhl}, {&r5900::kPmthlGroup, r5900::mmiop::kPmthl}};
  std::vector<Probe> out;
  const auto add = [&out](const OpGroup* group, int code, uint32_t base) {
    // For example, the pattern {1, 2, 3} adds 1 << 21 | 2 << 16 | 3 << 11 = 0x00221800 to base.
    for (const auto& f : kFieldPatterns) out.push_back({group, code, base | f[0] << 21 | f[1] << 16 | f[2] << 11});
  };
  for (int funct = 0; funct < r5900::kMmiGroup.size; ++funct) {
    if (r5900::kMmiGroup.slots[funct].kind != SlotKind::kGroup) add(&r5900::kMmiGroup, funct, kMmiOp | funct);
  }
  for (const Keyed& k : sub) {
    // The sa value goes in bits 6-10, where the sub-groups are keyed.
    for (int sa = 0; sa < k.group->size; ++sa) add(k.group, sa, kMmiOp | k.funct | static_cast<uint32_t>(sa) << 6);
  }
  return out;
}

// The disassembler's mnemonic of each word, ".word" where it names none.
std::vector<std::string> disassemble(const std::vector<Probe>& words) {
  // Each word is written low byte first, which matches the -EL option, so listing offset / 4 is
  // the probe's index.
  std::string bytes;
  for (const Probe& p : words) {
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(p.word >> (8 * b));
  }
  TempDir dir;
  const std::filesystem::path file = dir.write("mmi.bin", bytes);
  const std::string command =
      shellQuote(referenceTool("objdump")) + " -D -b binary -m mips:5900 -EL " + shellQuote(file.string());
  std::vector<std::string> mnemonics(words.size());
  // Captures the offset and the mnemonic from instruction lines only; header and blank lines fail
  // the match and are skipped. A probe with no matching line keeps an empty string.
  const std::regex line(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(\S+))");
  std::istringstream listing(commandOutput(command));
  std::string text;
  std::smatch match;
  while (std::getline(listing, text)) {
    if (!std::regex_search(text, match, line)) continue;
    const size_t at = std::stoul(match[1], nullptr, 16) / 4;
    if (at < mnemonics.size()) mnemonics[at] = match[2];
  }
  return mnemonics;
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(MmiDecode, EveryCarriedOutEncodingIsNamedAlikeByTheDisassembler) {
  const std::vector<Probe> words = probes();
  const std::vector<std::string> objdump = disassemble(words);

  // The lookup below uses operator[], so a slot objdump never named yields an empty set and fails
  // the comparison.
  std::map<std::pair<const OpGroup*, int>, std::set<std::string>> named;  // slot -> names objdump gave
  for (size_t k = 0; k < words.size(); ++k) {
    const Probe& p = words[k];
    ASSERT_FALSE(objdump[k].empty()) << text::format("no listing line for {:08X}", p.word);
    const r5900::Decoded d = r5900::decode(p.word);
    ASSERT_EQ(d.group, p.group) << text::format("{:08X}", p.word);
    // Every field pattern that objdump names adds its name here, so a slot's set holds more than
    // one name whenever the patterns disagree.
    if (objdump[k] != ".word") named[{p.group, p.code}].insert(objdump[k]);
  }

  int executed = 0;
  for (const OpGroup* group : {&r5900::kMmiGroup, &r5900::kMmi0Group, &r5900::kMmi1Group, &r5900::kMmi2Group,
                               &r5900::kMmi3Group, &r5900::kPmfhlGroup, &r5900::kPmthlGroup}) {
    for (int code = 0; code < group->size; ++code) {
      const r5900::OpSlot& slot = group->slots[code];
      if (slot.kind != SlotKind::kExecuted) continue;
      ++executed;
      const std::set<std::string>& names = named[{group, code}];
      // Each executed slot must be named by at least one pattern, and only ever by its own
      // mnemonic in lower case.
      EXPECT_EQ(names, std::set<std::string>{lower(slot.mnemonic)}) << group->name << " encoding " << code;
    }
  }
  // 19 by funct, 23 + 17 + 14 + 11 in the sub-groups, 2 + 1 of PMFHL/PMTHL.
  EXPECT_EQ(executed, 87);
}

// Walks every undefined slot of every group through the same probes. The expected pc of 0x00100000
// is where execute runs a word when no address is given.
TEST(MmiDecode, UndefinedEncodingsStopWithTheirGroupsName) {
  EeMachine m;
  int undefined = 0;
  for (const Probe& p : probes()) {
    const r5900::OpSlot& slot = p.group->slots[p.code];
    if (slot.kind != SlotKind::kUndefined) continue;
    ++undefined;
    m.clear();
    m.execute(p.word);
    EXPECT_EQ(m.cpu.stopDetail, stopText(p.group->name, p.word, 0x00100000));
  }
  // Keeps the test from passing when no slot is undefined.
  EXPECT_GT(undefined, 0);
}

}  // namespace
