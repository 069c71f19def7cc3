// The collection of blocks that ran without compiled code: what a lookup
// collects with VELMIRE_VU_COLLECT set and unset, the merge with the file,
// the lines it accepts and writes, and a file that cannot be written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_blocks.h"
#include "support/temp_dir.h"
#include "support/vu_block_collecting.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::TempDir;
using testing_support::VuBlockCollecting;
using testing_support::VuUnit;

// Reads the whole file into one string, so that the tests can compare exact file contents.
std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What `write` printed.
std::string written(const VuBlockCollection& collection) {
  // write prints its one-line summary to stdout; flushing before the capture ends makes sure the
  // buffered text is included.
  testing::internal::CaptureStdout();
  collection.write(stdout);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Two blocks: at 0 a branch with its delay slot, at 0x18 the end bit with its own.
Program twoBlocks() {
  Program p(VuUnit::kVu1Size);
  // The branch sits in pair 0 and pair 1 is its delay slot, so the block starting at 0 is two
  // pairs long.
  p.at(0, {pair(upper::nop(), lower::b(2)), pair(upper::nop(), lower::iaddiu(1, 0, 1))});
  // The E bit ends the block after the next pair, its delay slot, so the block at 0x18 is also two
  // pairs; it sets VI2, which the tests check to show the run got there.
  p.at(0x18, {pair(upper::nop(), lower::iaddiu(2, 0, 0xABC)).withE(), kNopPair});
  return p;
}

TEST(VuBlockCollection, UnsetCollectsAndPrintsNothing) {
  // With collection off and no provider, every lookup misses, yet nothing is recorded and nothing
  // is printed.
  const VuBlockCollecting unset("");
  setVuBlockProvider(nullptr);
  VuUnit unit(twoBlocks(), VuUnit::kVu1Size);
  unit.vu.run(0);
  ASSERT_EQ(unit.vi[2], 0xABCu);
  EXPECT_TRUE(vuBlockCollection().blocks().empty());
  testing::internal::CaptureStdout();
  writeVuBlockCollection(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(VuBlockCollection, ALookupThatMissesCollectsTheBlockOnce) {
  TempDir dir;
  const std::string file = (dir / "blocks.txt").string();
  const VuBlockCollecting collecting(file);
  setVuBlockProvider(nullptr);
  VuUnit unit(twoBlocks(), VuUnit::kVu1Size);
  unit.vu.run(0);
  // After codeChanged the next run looks each block up again; the second misses give the same
  // hashes, so there are still two entries.
  unit.vu.codeChanged();
  unit.vu.run(0);  // looked up again: still one block per start

  const VuBlockWordsMap blocks = vuBlockCollection().blocks();
  ASSERT_EQ(blocks.size(), 2u);
  // Each pair is stored lower word first, then upper; the E bit stays in the upper word as kEBit.
  const VuBlockWords first{0, {lower::b(2), upper::nop(), lower::iaddiu(1, 0, 1), upper::nop()}};
  const VuBlockWords second{0x18, {lower::iaddiu(2, 0, 0xABC), upper::nop() | kEBit, lower::nop(), upper::nop()}};
  // Entries are keyed by vuBlockHash over the start, the code at that start and the pair count.
  EXPECT_EQ(blocks.at(vuBlockHash(0, unit.code.data(), 2)), first);
  EXPECT_EQ(blocks.at(vuBlockHash(0x18, unit.code.data() + 0x18, 2)), second);

  testing::internal::CaptureStdout();
  writeVuBlockCollection(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VU blocks: 2 collected in " + file + "\n");
  // The file holds one vuBlockLine per block, with start 0 before 0x18.
  EXPECT_EQ(readText(file), vuBlockLine(first) + vuBlockLine(second));
}

TEST(VuBlockCollection, ABlockSeenTwiceKeepsItsFirstWords) {
  const uint8_t firstCode[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  const uint8_t laterCode[8] = {3, 0, 0, 0, 4, 0, 0, 0};
  VuBlockCollection collection("unused.txt");
  // record takes a start, the code bytes, the pair count and a hash. Both calls pass hash 99, so
  // the second is ignored, and the little-endian bytes give the words 1 and 2.
  collection.record(0x10, firstCode, 1, 99);
  collection.record(0x20, laterCode, 1, 99);
  const VuBlockWordsMap blocks = collection.blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks.at(99), (VuBlockWords{0x10, {1, 2}}));
}

TEST(VuBlockCollection, LinesInLowerCaseHexWithoutLeadingZeros) {
  // Start, pair count, then two words per pair, all in lowercase hex without leading zeros.
  EXPECT_EQ(vuBlockLine({0x3ff8, {0x0000ABCD, 0x8000002F}}), "3ff8 1 abcd 8000002f\n");
  EXPECT_EQ(vuBlockLine({0, {0, 0, 0, 0}}), "0 2 0 0 0 0\n");
}

TEST(VuBlockCollection, WhichLinesAreRead) {
  // Builds a line of `pairs` pairs whose words are all 1, to probe the pair limit: 65 are kept and
  // 66 are not.
  const auto words = [](uint32_t pairs) {
    std::string line = text::format("0 {:x}", pairs);
    for (uint32_t i = 0; i < 2 * pairs; ++i) line += " 1";
    return line;
  };
  struct Case {
    const char* what;
    std::string line;
    bool kept;
  } cases[] = {
      {"start 100, 1 pair, two zero words", "100 1 0 0", true},
      {"0 pairs", "100 0", false},
      {"fewer words than pairs x 2", "100 2 0 0 0", false},
      {"text after the last word", "100 1 0 0 zz", true},
      {"tabs and a carriage return", "100\t1  0 0\r", true},
      {"65 pairs", words(65), true},
      {"66 pairs", words(66), false},
      {"a huge pair count", "0 ffffffff 0 0", false},
      {"a word wider than 32 bits", "100 1 100000000 0", false},
      {"a word with a prefix", "100 1 0x1 0", false},
      {"not a number", "start 1 0 0", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only whether a block comes back is checked here; the two lines below check the parsed
    // values.
    EXPECT_EQ(parseVuBlockLine(c.line).has_value(), c.kept);
  }
  EXPECT_EQ(parseVuBlockLine("100 1 0 0"), (VuBlockWords{0x100, {0, 0}}));
  // Hex digits are accepted in either case.
  EXPECT_EQ(parseVuBlockLine("A 1 fFfF 2"), (VuBlockWords{0xA, {0xFFFF, 2}}));
}

TEST(VuBlockCollection, TheMergeKeepsTheFilesBlocksFirst) {
  TempDir dir;
  // The first line is valid, the second has 0 pairs, the third claims 2 pairs but gives only 3
  // words, and the last is the block at 8.
  const std::filesystem::path file = dir.write("blocks.txt",
                                               "100 1 0 0\n"
                                               "100 0\n"
                                               "200 2 1 2 3\n"
                                               "8 1 aa bb\n");
  const VuBlockWords fromFile{0x8, {0xAA, 0xBB}};
  VuBlockCollection collection(file.string());
  // This run's block under the same hash loses to the file's.
  const uint8_t otherCode[8] = {0xCC, 0, 0, 0, 0xDD, 0, 0, 0};
  // Passing fromFile's hash makes this run's block collide with the file's; the file's words aa bb
  // must survive.
  collection.record(0x8, otherCode, 1, vuBlockWordsHash(fromFile));
  const uint8_t newCode[16] = {5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
  collection.record(0x40, newCode, 2, vuBlockHash(0x40, newCode, 2));

  EXPECT_EQ(written(collection), "VU blocks: 3 collected in " + file.string() + "\n");
  // The rejected lines are dropped and three blocks remain, written here in rising start order 8,
  // 40, 100, although the file had them in another order.
  EXPECT_EQ(readText(file), "8 1 aa bb\n40 2 5 6 7 8\n100 1 0 0\n");
}

TEST(VuBlockCollection, WhatIsWrittenReadsBackAsTheSameSet) {
  TempDir dir;
  const std::filesystem::path file = dir / "blocks.txt";
  VuBlockCollection collection(file.string());
  VuUnit unit(twoBlocks(), VuUnit::kVu1Size);
  // Records a block at every pair-aligned start from 0 to 0xF8, each with the length blockLength
  // reports, for 32 calls.
  for (uint32_t start = 0; start < 0x100; start += 8) {
    collection.record(start, unit.code.data() + start, unit.vu.blockLength(start),
                      vuBlockHash(start, unit.code.data() + start, unit.vu.blockLength(start)));
  }
  written(collection);

  VuBlockWordsMap readBack;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::optional<VuBlockWords> block = parseVuBlockLine(line);
    ASSERT_TRUE(block) << line;
    readBack.emplace(vuBlockWordsHash(*block), *block);
  }
  EXPECT_EQ(readBack, collection.blocks());
  // 0x100 / 8 = 32 blocks; the start salts each hash, so even identical code at different starts
  // does not collide.
  EXPECT_EQ(readBack.size(), 0x100u / 8);

  // Merged with itself, the file stays as it is.
  const std::string before = readText(file);
  // A second write merges the file with the same set, and the bytes must not change.
  written(collection);
  EXPECT_EQ(readText(file), before);
}

TEST(VuBlockCollection, AFileThatCannotBeWrittenKeepsTheOldOne) {
  TempDir dir;
  const std::filesystem::path file = dir.write("blocks.txt", "100 1 0 0\n");
  // The temporary file's name is taken by a folder: the write fails even as root.
  std::filesystem::create_directory(dir / "blocks.txt.tmp");
  VuBlockCollection collection(file.string());
  const uint8_t code[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  collection.record(0x40, code, 1, vuBlockHash(0x40, code, 1));

  const std::string out = written(collection);
  // rfind from position 0 checks only the prefix, because the system's error text after the colon
  // varies.
  EXPECT_EQ(out.rfind("VU blocks: cannot write " + file.string() + ": ", 0), 0u) << out;
  EXPECT_EQ(out.find("collected"), std::string::npos) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(readText(file), "100 1 0 0\n");
}

}  // namespace
