// Random straight-line R3000 blocks (tests/fixtures/iop/random_blocks.cpp,
// fixed seed) on the IOP interpreter against qemu-mipsel running the same
// blocks as a Linux program: their code and data sit at the same addresses
// in both builds, so the scratch buffer and every block's dump of its
// registers, HI and LO must end equal word for word.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "support/differential_builds.h"
#include "support/iop_program.h"
#include "support/r5900_asm.h"

namespace {

using testing_support::FlatImage;
using testing_support::IopMachine;
using testing_support::fixture;

constexpr u32 kScratchWords = 16;  // the scratch buffer at the region's start
constexpr u32 kDumpWords = 34;     // r0-r31, HI, LO per block
constexpr u64 kBlockSteps = 10'000;

std::string slotName(u32 word) {
  if (word < kScratchWords) return text::format("scratch word {}", word);
  const u32 block = (word - kScratchWords) / kDumpWords;
  const u32 slot = (word - kScratchWords) % kDumpWords;
  return text::format("block {} {}", block, slot == 32 ? "HI" : slot == 33 ? "LO" : text::format("r{}", slot));
}

TEST(IopRandomBlocks, EveryBlockLeavesWhatQemuLeaves) {
  const FlatImage image = FlatImage::read(fixture(""), "iop-random-blocks");
  ASSERT_TRUE(image.ok());
  IopMachine m;
  ASSERT_TRUE(m.place(image));
  const u32 table = image.symbol("random_blocks");
  const std::vector<u32> header = m.words(table, 3);
  ASSERT_EQ(header.size(), 3u);
  const u32 blocks = header[0], region = header[1], regionWords = header[2] / 4;
  ASSERT_EQ(regionWords, kScratchWords + blocks * kDumpWords);
  const std::vector<u32> entries = m.words(table + 12, blocks);
  for (u32 n = 0; n < blocks; ++n) {
    const IopMachine::Call call = m.call(entries[n], 0, kBlockSteps);
    ASSERT_TRUE(call.returned) << "block " << n << ": " << m.iop.error;
  }

  // The Linux build writes the region's word count, then the region.
  const std::vector<u32> qemu = testing_support::qemuResults("qemu-mipsel", "24Kf", fixture("iop-random-blocks-linux"));
  const std::vector<u32> iop = m.words(region - 4, regionWords + 1);
  ASSERT_EQ(qemu.size(), iop.size());
  int differences = 0;
  for (u32 k = 0; k < iop.size() && differences < 10; ++k) {
    if (iop[k] == qemu[k]) continue;
    ADD_FAILURE() << (k == 0 ? "the word count" : slotName(k - 1)) << text::format(": iop 0x{:08X}, qemu 0x{:08X}", iop[k], qemu[k]);
    ++differences;
  }
}

// The blocks hold what they are meant to test: objdump lists every kind.
TEST(IopRandomBlocks, TheBlocksUseEveryKindOfInstruction) {
  const std::string listing = testing_support::commandOutput(
      testing_support::shellQuote(testing_support::referenceTool("objdump")) + " -d -m mips:3000 " +
      testing_support::shellQuote(fixture("iop-random-blocks.elf").string()));
  std::set<std::string> used;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, word, mnemonic;
    if (fields >> address >> word >> mnemonic && address.ends_with(":")) used.insert(mnemonic);
  }
  for (const char* m : {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sll", "srl", "sra", "sllv", "srlv",
                        "srav", "addiu", "slti", "sltiu", "andi", "ori", "xori", "lui", "mult", "multu", "div", "divu",
                        "mfhi", "mthi", "mflo", "mtlo", "lb", "lbu", "lh", "lhu", "lw", "sb", "sh", "sw", "lwl", "lwr",
                        "swl", "swr", "bltzal", "bgezal", "beq", "bne", "jalr"}) {
    EXPECT_TRUE(used.contains(m)) << m;
  }
}

}  // namespace
