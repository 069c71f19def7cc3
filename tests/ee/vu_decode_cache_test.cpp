// The decode cache: one record per pair, made once, rebuilt only when the
// code version has moved on; and a unit over EE memory's VU1 window.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ee/memory.h"
#include "support/vu_encoder.h"
#include "support/vu_unit.h"

namespace {

using namespace vuasm;
using testing_support::VuUnit;

const Pair kAdd = pair(upper::add(kXyzw, 1, 2, 3), lower::iaddiu(1, 0, 5));
const Pair kSub = pair(upper::sub(kX, 4, 5, 6), lower::b(-1));

TEST(VuDecodeCache, SameRecordUntilTheCodeChanges) {
  VuUnit unit(Program(VuUnit::kVu0Size).at(8, kAdd));
  const VuMicro::Pair& first = unit.vu.decode(8);
  EXPECT_EQ(unit.vu.pairs_.size(), VuUnit::kVu0Size / 8);
  EXPECT_EQ(first.hi, kAdd.upper);
  EXPECT_EQ(first.generation, 1u);
  const VuMicro::Pair* const record = &first;
  const std::vector<VuMicro::Pair>::const_pointer storage = unit.vu.pairs_.data();

  // The same address, a wrapped alias and an unaligned one give the same record.
  EXPECT_EQ(&unit.vu.decode(8), record);
  EXPECT_EQ(&unit.vu.decode(8 + VuUnit::kVu0Size), record);
  EXPECT_EQ(&unit.vu.decode(12), record);

  // New code is not seen until the unit is told.
  unit.load(Program(VuUnit::kVu0Size).at(8, kSub));
  EXPECT_EQ(unit.vu.decode(8).hi, kAdd.upper);
  unit.vu.codeChanged();
  EXPECT_EQ(unit.vu.codeVersion_, 2u);
  const VuMicro::Pair& second = unit.vu.decode(8);
  EXPECT_EQ(&second, record);  // the reference stays valid; its content is the new pair
  EXPECT_EQ(second.hi, kSub.upper);
  EXPECT_EQ(second.lo, kSub.lower);
  EXPECT_STREQ(second.upperName, "VuMicro::upperArith<vuops::kSub, vuops::kFt, false>");
  EXPECT_STREQ(second.lowerName, "VuMicro::lowerBranch");
  EXPECT_EQ(second.imm, -1);
  EXPECT_EQ(second.generation, 2u);

  // Decoding every other pair neither moves nor resizes the cache.
  for (uint32_t pc = 0; pc < VuUnit::kVu0Size; pc += 8) unit.vu.decode(pc);
  EXPECT_EQ(unit.vu.pairs_.data(), storage);
  EXPECT_EQ(unit.vu.pairs_.size(), VuUnit::kVu0Size / 8);
}

TEST(VuDecodeCache, ARebuiltRecordKeepsNothingOfTheOldPair) {
  // An IADDIU with its immediate and an ADD that sets vf1 aside, then an
  // I-bit pair: no immediate, no set-aside register, no handler of the old word.
  VuUnit unit(Program(VuUnit::kVu0Size).at(0, pair(upper::add(kXyzw, 1, 2, 3), lower::lq(kX, 4, 9, 1))));
  EXPECT_EQ(unit.vu.decode(0).setAside, 1);
  EXPECT_EQ(unit.vu.decode(0).imm, 9);
  unit.load(Program(VuUnit::kVu0Size).at(0, iPair(upper::add(kXyzw, 1, 2, 3), lower::lq(kX, 4, 9, 1))));
  unit.vu.codeChanged();
  const VuMicro::Pair& p = unit.vu.decode(0);
  EXPECT_EQ(p.setAside, 0);
  EXPECT_EQ(p.imm, 0);
  EXPECT_STREQ(p.lowerName, "VuMicro::lowerGeneric");
}

TEST(VuDecodeCache, DecodesWhatTheEeStoredInVu1CodeMemory) {
  Memory memory;
  constexpr uint32_t kVu1Code = 0x11008000;
  constexpr uint32_t kVu1Data = 0x1100C000;
  u128 vf[32]{};
  uint32_t vi[32]{};
  u128 acc{};
  VuMicro vu1(VuRegs{vf, vi, &acc}, memory.hostPtrSlow(kVu1Code, VuUnit::kVu1Size), VuUnit::kVu1Size,
              memory.hostPtrSlow(kVu1Data, VuUnit::kVu1Size), VuUnit::kVu1Size);

  // One quadword holds two pairs, each lower word first.
  auto store = [&](uint32_t at, Pair a, Pair b) {
    const uint32_t words[4] = {a.lower, a.upper, b.lower, b.upper};
    memory.write128(kVu1Code + at, words);
  };
  store(0x3FF0, kAdd, kSub);
  EXPECT_EQ(vu1.decode(0x3FF0).hi, kAdd.upper);
  EXPECT_EQ(vu1.decode(0x3FF8).lo, kSub.lower);
  EXPECT_STREQ(vu1.decode(0x3FF8).lowerName, "VuMicro::lowerBranch");

  store(0x3FF0, kSub, kAdd);
  vu1.codeChanged();
  EXPECT_EQ(vu1.decode(0x3FF0).hi, kSub.upper);
  EXPECT_EQ(vu1.decode(0x3FF8).lo, kAdd.lower);
  EXPECT_STREQ(vu1.decode(0x3FF8).lowerName, "VuMicro::lowerIaddiu");
  EXPECT_EQ(vu1.decode(0x3FF8).imm, 5);
}

}  // namespace
