// VuMicro::flagsNeeded: an upper operation's flags are dropped only when a
// later pair overwrites them within 64 pairs and no flag reader at distance
// 4 or more, branch or end bit comes before the overwrite has settled.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

const Pair kAdd = pair(upper::add(kXyzw, 1, 2, 3), lower::nop());
const Pair kMul = pair(upper::mul(kXyzw, 4, 5, 6), lower::nop());  // overwrites the flags
const Pair kFmand = pair(upper::nop(), lower::fmand(1, 2));          // reads the MAC flags
const Pair kFsand = pair(upper::nop(), lower::fsand(1, 0xFFF));     // reads the status flags
const Pair kB = pair(upper::nop(), lower::b(4));
const Pair kEnd = kNopPair.withE();
const Pair kNop = kNopPair;

struct LookAhead {
  const char* what;
  std::initializer_list<Pair> pairs;  // from the pair looked at (index 0) on
  bool needed;
};

const LookAhead kCases[] = {
    {"nothing overwrites them", {kAdd}, true},
    {"overwritten by the next pair", {kAdd, kMul}, false},
    {"overwritten three pairs later", {kAdd, kNop, kNop, kMul}, false},
    {"MAX, MINI, CLIP and NOP do not overwrite",
     {kAdd, pair(upper::max(kXyzw, 1, 2, 3), lower::nop()), pair(upper::minii(kX, 1, 2), lower::nop()),
      pair(upper::clipw(1, 2), lower::nop())},
     true},
    {"FMAND four pairs after reads them", {kAdd, kMul, kNop, kNop, kFmand}, true},
    {"FSAND four pairs after reads them", {kAdd, kMul, kNop, kNop, kFsand}, true},
    {"a reader at distance 3 sees older flags", {kAdd, kMul, kNop, kFmand}, false},
    {"a reader past the overwrite's latency sees the new flags", {kAdd, kMul, kNop, kNop, kNop, kFmand}, false},
    {"readers count up to four pairs past a late overwrite", {kAdd, kNop, kNop, kMul, kNop, kNop, kFmand}, true},
    {"opcode 0x19 reads no flags", {kAdd, kMul, kNop, kNop, pair(upper::nop(), lower::opcode(0x19))}, false},
    {"a reader in an I-bit pair is an immediate", {kAdd, kMul, kNop, kNop, iPair(upper::nop(), lower::fmand(1, 2))}, false},
    {"a branch before the overwrite settles", {kAdd, kMul, kB}, true},
    {"a branch in the pair itself", {pair(upper::add(kXyzw, 1, 2, 3), lower::ibne(1, 2, -3))}, true},
    {"a branch in an I-bit pair is an immediate", {kAdd, kMul, iPair(upper::nop(), lower::b(4))}, false},
    {"an end bit before the overwrite settles", {kAdd, kMul, kNop, kNop, kEnd}, true},
    {"an end bit on the pair itself", {kAdd.withE()}, true},
    {"an end bit after the overwrite settled", {kAdd, kMul, kNop, kNop, kNop, kEnd}, false},
};

TEST(VuFlagsNeeded, LooksAheadForOverwritersReadersBranchesAndEnds) {
  VuUnit unit(Program(VuUnit::kVu0Size));
  for (const LookAhead& c : kCases) {
    SCOPED_TRACE(c.what);
    unit.load(Program(VuUnit::kVu0Size).at(0x100, c.pairs));
    unit.vu.codeChanged();
    EXPECT_EQ(unit.vu.flagsNeeded(0x100), c.needed);
    EXPECT_EQ(unit.vu.decode(0x100).flags, c.needed);
  }
}

TEST(VuFlagsNeeded, TheGenericEvaluatorAlwaysProducesFlags) {
  // OPMSUB overwritten at once: not needed, yet its record keeps them.
  VuUnit unit(Program(VuUnit::kVu0Size).at(0, {pair(upper::opmsub(kXyz, 1, 2, 3), lower::nop()), kMul}));
  EXPECT_FALSE(unit.vu.flagsNeeded(0));
  EXPECT_STREQ(unit.vu.decode(0).upperName, "VuMicro::upperGeneric");
  EXPECT_TRUE(unit.vu.decode(0).flags);
}

TEST(VuFlagsNeeded, KeepsFlagsNotOverwrittenWithin64Pairs) {
  VuUnit unit(Program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  // The overwriter at index 59 settles at 63, the last pair looked at; at
  // index 60 the look-ahead reaches 64 pairs first.
  for (const auto& [overwriter, needed] : {std::pair{59u, false}, std::pair{60u, true}, std::pair{63u, true}}) {
    SCOPED_TRACE(overwriter);
    unit.load(Program(VuUnit::kVu1Size).at(0, kAdd).at(8 * overwriter, kMul));
    EXPECT_EQ(unit.vu.flagsNeeded(0), needed);
  }
}

TEST(VuFlagsNeeded, WrapsAtTheEndOfCodeMemory) {
  for (uint32_t size : {VuUnit::kVu0Size, VuUnit::kVu1Size}) {
    SCOPED_TRACE(size);
    const uint32_t last = size - 8;
    VuUnit unit(Program(size).at(last, kAdd).at(0, kMul), size);
    EXPECT_FALSE(unit.vu.flagsNeeded(last));
    EXPECT_FALSE(unit.vu.decode(last).flags);
    unit.load(Program(size).at(last, kAdd).at(0, {kMul, kB}));
    EXPECT_TRUE(unit.vu.flagsNeeded(last));
    unit.load(Program(size).at(last, kAdd).at(0, {kMul, kNop, kNop, kFmand}));
    EXPECT_TRUE(unit.vu.flagsNeeded(last));
    // An address beyond code memory wraps as well.
    EXPECT_TRUE(unit.vu.flagsNeeded(last + size));
  }
}

}  // namespace
