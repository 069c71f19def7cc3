// Compiled VU blocks: the code hash against FNV-1a's published vectors and a
// Python reference, the block length, the lookup from the run loop and the
// registry with its readers, also on two threads while blocks are added.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fnv1a.h"
#include "ee/vu_blocks.h"
#include "support/process.h"
#include "support/vu_block_program.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

// Blocks offered as a library's provider would offer them, for one test.
class Registered {
public:
  // The lambda captures `this` to count builds, so copying is deleted to keep that pointer valid.
  explicit Registered(std::vector<VuBlockEntry> entries = {}) {
    setVuBlockProvider([entries, this](std::vector<VuBlockEntry>& out) {
      // The tests expect one call; the registry builds its map once and reuses it while nothing is
      // added.
      ++builds;
      out.insert(out.end(), entries.begin(), entries.end());
    });
  }
  // Clearing the provider keeps one test's blocks out of the next.
  ~Registered() { setVuBlockProvider(nullptr); }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

  int builds = 0;  // calls of the provider
};

uint64_t hashOf(const std::string& text) {
  return fnv1a64(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(VuBlockHash, PublishedVectors) {
  EXPECT_EQ(hashOf(""), 0xcbf29ce484222325u);
  EXPECT_EQ(hashOf("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(hashOf("foobar"), 0x85944171f73967e8u);
  // The start is XORed into the initial value, so start 0 with no pairs leaves the plain FNV-1a
  // result for empty input.
  EXPECT_EQ(vuBlockHash(0, nullptr, 0), 0xcbf29ce484222325u);
}

TEST(VuBlockHash, TheStartSaltsTheHash) {
  const std::vector<uint8_t> code = Program(16).at(0, {pair(upper::nop(), lower::iaddiu(1, 0, 1)), kNopPair}).bytes();
  EXPECT_NE(vuBlockHash(0x10, code.data(), 2), vuBlockHash(0x18, code.data(), 2));
  // Two pairs are 16 bytes hashed from the basis XORed with the start 0x10.
  EXPECT_EQ(vuBlockHash(0x10, code.data(), 2), fnv1a64(code.data(), 16, 0xcbf29ce484222325u ^ 0x10));
  // With zero pairs only the salted basis remains.
  EXPECT_EQ(vuBlockHash(0x10, code.data(), 0), 0xcbf29ce484222325u ^ 0x10);
}

// Random blocks at random starts, hashed by a Python script of its own.
TEST(VuBlockHash, AgreesWithThePythonReference) {
  // Each line holds a hex start, a pair count, a hash, then 16 hex digits per pair.
  std::ifstream table(testing_support::fixture("vu-block-hashes.txt"));
  ASSERT_TRUE(table) << "fixture missing";
  int rows = 0;
  for (std::string line; std::getline(table, line); ++rows) {
    std::istringstream fields(line);
    uint32_t start = 0, pairs = 0;
    uint64_t hash = 0;
    std::string hex;
    // std::hex stays set on the stream, so all three numbers are read as hex.
    fields >> std::hex >> start >> pairs >> hash >> hex;
    ASSERT_EQ(hex.size(), pairs * 16u) << line;
    std::vector<uint8_t> bytes(pairs * 8u);
    // Two hex digits make one byte, in the fixture's order.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    EXPECT_EQ(vuBlockHash(start, bytes.data(), static_cast<int>(pairs)), hash) << line;
  }
  // Guards against a truncated fixture passing with only a few rows checked.
  EXPECT_GE(rows, 30);
}

// Address of the last pair in VU1 code memory.
constexpr uint32_t kLastPair = VuUnit::kVu1Size - 8;
const Pair kBranch = pair(upper::nop(), lower::b(4));
// Its lower word has a branch's opcode, but with the I bit it is I's value.
const Pair kImmediateLikeABranch = iPair(upper::nop(), lower::b(4));

struct LengthCase {
  const char* what;
  uint32_t address;  // where `pairs` go
  std::vector<Pair> pairs;
  uint32_t start;
  int length;
};

TEST(VuBlockLength, EndsAfterTheDelaySlotOfTheFirstBranchOrEndBit) {
  // The length counts pairs up to and including the delay slot. A branch on pair 3 gives 5, and a
  // branch in the last pair gets 1 because its slot would fall past memory. Without a branch the
  // block stops at kMaxBlock, or at the end of memory: 10 pairs remain from kLastPair - 72. A
  // branch on the last pair allowed still gets its slot, giving kMaxBlock + 1, while one pair
  // later it is not seen. The I-bit pair's lower word is a value, not a branch.
  const LengthCase cases[] = {
      {"branch on pair 3", 0x100, {kNopPair, kNopPair, kNopPair, kBranch}, 0x100, 5},
      {"E bit on pair 0", 0x100, {kNopPair.withE()}, 0x100, 2},
      {"branch in the last pair of VU1 memory", kLastPair, {kBranch}, kLastPair, 1},
      {"E bit in the pair before the last", kLastPair - 8, {kNopPair.withE()}, kLastPair - 8, 2},
      {"no branch", 0, {}, 0x100, VuMicro::kMaxBlock},
      {"no branch near the end of memory", 0, {}, kLastPair - 9 * 8, 10},
      {"branch on the 64th pair", 0x100 + 63 * 8, {kBranch}, 0x100, VuMicro::kMaxBlock + 1},
      {"branch on the 65th pair", 0x100 + 64 * 8, {kBranch}, 0x100, VuMicro::kMaxBlock},
      {"I bit pair before a branch", 0x100, {kImmediateLikeABranch, kNopPair, kBranch}, 0x100, 4},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    Program program(VuUnit::kVu1Size);
    uint32_t address = c.address;
    // The pairs of each case are placed one after another from its address.
    for (const Pair& p : c.pairs) {
      program.at(address, p);
      address += 8;
    }
    VuUnit unit(program, VuUnit::kVu1Size);
    EXPECT_EQ(unit.vu.blockLength(c.start), c.length);
  }
}

namespace bp = vu_block_program;
constexpr uint32_t kMark = 0x77;
// A run that goes through this block leaves kMark in bp::kMarkRegister, which shows that the
// compiled code ran rather than the interpreter.
constexpr VuBlockFn compiledBlock = &bp::compiledStart<kMark>;

// A block function distinct from compiledBlock, so a test can tell which of two entries won.
uint32_t otherBlock(VuMicro& m) { return m.endPc_; }

VuBlockEntry entryFor(VuUnit& unit, VuBlockFn fn = compiledBlock) {
  // An entry covering bp::kBlockPairs from start 0, hashed over the unit's own code exactly as a
  // lookup hashes it.
  return {0, bp::kBlockPairs, vuBlockHash(0, unit.code.data(), bp::kBlockPairs), fn};
}

TEST(VuBlockLookup, AHitRunsFromTheRunLoopAndTheProgramGoesOnAtItsPc) {
  VuUnit unit(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  // If the length at 0 differed from kBlockPairs, the entry could never match.
  ASSERT_EQ(unit.vu.blockLength(0), static_cast<int>(bp::kBlockPairs));
  const Registered registered({entryFor(unit)});
  EXPECT_EQ(unit.vu.findBlock(0), compiledBlock);
  unit.vu.run(0);
  EXPECT_EQ(unit.vu.error_, "");
  EXPECT_EQ(unit.vi[bp::kMarkRegister], kMark);
  EXPECT_EQ(unit.vi[2], 6u);
  EXPECT_EQ(unit.vu.endPc_, bp::kEndPc);
  EXPECT_EQ(unit.vu.instructions, bp::kBlockPairs + 2);
}

TEST(VuBlockLookup, OnlyEqualStartLengthAndHashHit) {
  VuUnit unit(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  const VuBlockEntry match = entryFor(unit);
  struct Case {
    const char* what;
    VuBlockEntry entry;
    bool hit;
  } cases[] = {
      {"equal", match, true},
      {"another start", {8, match.pairs, match.hash, compiledBlock}, false},
      {"another length", {0, match.pairs + 1, match.hash, compiledBlock}, false},
      {"another hash", {0, match.pairs, match.hash + 1, compiledBlock}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case installs a provider with just that one entry.
    const Registered registered({c.entry});
    EXPECT_EQ(unit.vu.findBlock(0), c.hit ? compiledBlock : nullptr);
  }
  const Registered registered({match});
  // Start 8 lies inside the block at 0; its length and hash differ, so it misses.
  EXPECT_EQ(unit.vu.findBlock(8), nullptr) << "the code at 8 is another block";
  // A start equal to the memory size is outside code memory and finds nothing.
  EXPECT_EQ(unit.vu.findBlock(VuUnit::kVu1Size), nullptr) << "outside code memory";
}

TEST(VuBlockLookup, AddedBlocksReachALiveUnitAtItsNextRun) {
  VuUnit unit(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  const Registered registered;
  unit.vu.run(0);
  EXPECT_EQ(unit.vi[bp::kMarkRegister], 0u) << "interpreted: no compiled block yet";
  // The interpreted run leaves a null function cached for start 0.
  ASSERT_EQ(unit.vu.blockCache_[0].fn, nullptr);

  const int generation = vuBlockGeneration.load();
  // Adding bumps the generation; the unit sees the change at its next run and looks the block up
  // again despite the cached null.
  addVuBlocks(std::vector{entryFor(unit)});
  EXPECT_EQ(vuBlockGeneration.load(), generation + 1);
  unit.vu.run(0);
  EXPECT_EQ(unit.vi[bp::kMarkRegister], kMark);
  EXPECT_EQ(unit.vu.blockCache_[0].fn, compiledBlock);
}

TEST(VuBlockRegistry, TheFirstOfOneHashWinsAndIsBuiltOnce) {
  // Two entries share hash 42, and the first in provider order is kept, so the map holds 42 and
  // 43.
  const Registered registered({{0, 1, 42, compiledBlock}, {8, 2, 42, &otherBlock}, {16, 1, 43, &otherBlock}});
  const std::shared_ptr<const VuBlockMap> blocks = vuBlocks();
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ(blocks->at(42).fn, compiledBlock);
  EXPECT_EQ(blocks->at(42).start, 0u);
  // The same shared map comes back while nothing is added, and the provider ran once.
  EXPECT_EQ(vuBlocks(), blocks) << "the same map while nothing is added";
  EXPECT_EQ(registered.builds, 1);
}

TEST(VuBlockRegistry, WithoutAProviderItIsEmpty) {
  setVuBlockProvider(nullptr);
  EXPECT_TRUE(vuBlocks()->empty());
}

TEST(VuBlockRegistry, AddingKeepsExistingHashesAndReadersKeepTheirMap) {
  const Registered registered({{0, 1, 42, compiledBlock}});
  // A reader holds its shared_ptr, so the old map stays alive and unchanged after the registry
  // replaces it.
  const std::shared_ptr<const VuBlockMap> before = vuBlocks();
  // The entry with hash 42 does not replace the existing one; only 43 is new.
  addVuBlocks(std::vector<VuBlockEntry>{{8, 2, 42, &otherBlock}, {16, 1, 43, &otherBlock}});
  const std::shared_ptr<const VuBlockMap> after = vuBlocks();
  ASSERT_EQ(after->size(), 2u);
  EXPECT_EQ(after->at(42).fn, compiledBlock);
  EXPECT_EQ(after->at(43).fn, &otherBlock);
  // The reader's map is the one it took, unchanged.
  ASSERT_EQ(before->size(), 1u);
  EXPECT_EQ(before->at(42).fn, compiledBlock);
  EXPECT_EQ(registered.builds, 1);
}

// VU0 looks blocks up on the main thread and VU1 on its own, while the main
// thread adds blocks: the readers search maps that are replaced under them.
TEST(VuBlockRegistryThreads, LookupsOnTwoThreadsWhileBlocksAreAdded) {
  constexpr int kAdds = 40;
  VuUnit vu0(bp::program(VuUnit::kVu0Size), VuUnit::kVu0Size);
  VuUnit vu1(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  const Registered registered;
  // Building here, before VU1's thread starts, keeps the provider call out of the race.
  vuBlocks();  // built on the main thread, as the program does

  std::atomic<bool> stop{false};
  std::atomic<int> vu1Runs{0};
  std::thread graphics([&] {
    while (!stop.load()) {
      vu1.vu.run(0);
      vu1Runs.fetch_add(1);
    }
  });
  for (int i = 0; i < kAdds; ++i) {
    vu0.vu.run(0);
    // Blocks that match nothing, and halfway the one both units run.
    std::vector<VuBlockEntry> added{{0x100, 1, 1000u + i, &otherBlock}};
    // Each addition brings a new hash, 1000 + i, that matches nothing; halfway, it also brings the
    // block both programs start with.
    if (i == kAdds / 2) added.push_back(entryFor(vu0));
    addVuBlocks(added);
  }
  // Two runs of VU1 after the last addition saw the final map.
  const int runs = vu1Runs.load();
  while (vu1Runs.load() < runs + 2) std::this_thread::yield();
  stop.store(true);
  graphics.join();
  vu0.vu.run(0);

  EXPECT_EQ(vu0.vu.error_, "");
  EXPECT_EQ(vu1.vu.error_, "");
  EXPECT_EQ(vu0.vi[bp::kMarkRegister], kMark);
  EXPECT_EQ(vu1.vi[bp::kMarkRegister], kMark);
  // Forty unmatched hashes plus the real block give kAdds + 1 entries.
  EXPECT_EQ(vuBlocks()->size(), static_cast<size_t>(kAdds) + 1);
}

}  // namespace
