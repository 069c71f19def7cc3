// The idle check's register snapshot: a change in the low 64 bits of any of
// r1-r31 since the last check is seen, and nothing else is compared (r0,
// the high halves, HI and LO).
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

TEST(IdleSnapshot, EveryLowHalfFromR1ToR31IsCompared) {
  for (int r = 1; r < 32; ++r) {
    for (const u64 flip : {u64{1}, u64{1} << 63}) {
      SCOPED_TRACE(testing::Message() << "r" << r << " bit mask 0x" << std::hex << flip);
      auto s = numbered();
      IdleSnapshot snapshot;
      snapshot.take(*s);
      EXPECT_TRUE(snapshot.sameAndTake(*s));
      s->gpr[r].ud[0] ^= flip;
      EXPECT_FALSE(snapshot.sameAndTake(*s));
      EXPECT_TRUE(snapshot.sameAndTake(*s)) << "the changed registers were kept";
    }
  }
}

TEST(IdleSnapshot, R0TheHighHalvesHiAndLoAreNotCompared) {
  auto s = numbered();
  IdleSnapshot snapshot;
  snapshot.take(*s);
  s->gpr[0].ud[0] = 7;
  for (int r = 0; r < 32; ++r) s->gpr[r].ud[1] = ~s->gpr[r].ud[1];
  s->hi.ud[0] = 5;
  s->lo.ud[0] = 6;
  EXPECT_TRUE(snapshot.sameAndTake(*s));
}

TEST(IdleSnapshot, AFreshSnapshotHoldsZeros) {
  CpuState s;
  IdleSnapshot snapshot;
  EXPECT_TRUE(snapshot.sameAndTake(s));
  s.gpr[31].ud[0] = 1;
  EXPECT_FALSE(snapshot.sameAndTake(s));
}

}  // namespace
