// The idle check's register snapshot: a change in the low 64 bits of any of
// r1-r31 since the last check is seen, and nothing else is compared (r0,
// the high halves, HI and LO); the words are kept by register number, slot 0
// zero.
#include <gtest/gtest.h>

#include <memory>

#include "ee/cpu_state.h"
#include "ee/idle_snapshot.h"

namespace {

// A register file with a distinct value in every lane.
std::unique_ptr<CpuState> numbered() {
  auto s = std::make_unique<CpuState>();
  for (u64 r = 0; r < 32; ++r) {
    s->gpr[r].ud[0] = 0x1000 + r;
    s->gpr[r].ud[1] = 0x2000 + r;
  }
  return s;
}

TEST(IdleSnapshot, KeepsTheLowHalvesByRegisterNumber) {
  auto s = numbered();
  alignas(32) idle_snapshot::Words words{};
  idle_snapshot::keep(*s, words);
  EXPECT_EQ(words[0], 0u);
  for (u64 r = 1; r < 32; ++r) EXPECT_EQ(words[r], 0x1000 + r) << "r" << r;
}

TEST(IdleSnapshot, EveryLowHalfFromR1ToR31IsCompared) {
  for (int r = 1; r < 32; ++r) {
    for (const u64 flip : {u64{1}, u64{1} << 63}) {
      SCOPED_TRACE(testing::Message() << "r" << r << " bit mask 0x" << std::hex << flip);
      auto s = numbered();
      alignas(32) idle_snapshot::Words words{};
      idle_snapshot::keep(*s, words);
      EXPECT_TRUE(idle_snapshot::sameAndKeep(*s, words));
      s->gpr[r].ud[0] ^= flip;
      EXPECT_FALSE(idle_snapshot::sameAndKeep(*s, words));
      EXPECT_TRUE(idle_snapshot::sameAndKeep(*s, words)) << "the changed registers were kept";
      EXPECT_EQ(words[r], s->gpr[r].ud[0]);
    }
  }
}

TEST(IdleSnapshot, R0TheHighHalvesHiAndLoAreNotCompared) {
  auto s = numbered();
  alignas(32) idle_snapshot::Words words{};
  idle_snapshot::keep(*s, words);
  s->gpr[0].ud[0] = 7;
  for (int r = 0; r < 32; ++r) s->gpr[r].ud[1] = ~s->gpr[r].ud[1];
  s->hi.ud[0] = 5;
  s->lo.ud[0] = 6;
  EXPECT_TRUE(idle_snapshot::sameAndKeep(*s, words));
  EXPECT_EQ(words[0], 0u);
}

}  // namespace
