// Where two threads pinning one after the other land on machines of several
// shapes. The system's list is given as records of CPU-set id, core and
// efficiency class in the order the system lists them; expected ids are
// worked out by hand from that list.
#include "port/cpu_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::CpuSet;

constexpr u32 kFirstId = 0x100;  // the system numbers CPU sets from 256
constexpr u8 kFast = 1;
constexpr u8 kSlow = 0;

// `cores` cores of `perCore` logical processors of one class, listed core by
// core after the sets already in `sets`.
void addCores(std::vector<CpuSet>& sets, int cores, int perCore, u8 efficiencyClass) {
  u8 core = sets.empty() ? 0 : static_cast<u8>(sets.back().core + 1);
  for (int c = 0; c < cores; ++c, ++core) {
    for (int p = 0; p < perCore; ++p) sets.push_back({kFirstId + static_cast<u32>(sets.size()), core, efficiencyClass});
  }
}

struct Machine {
  std::string name;
  std::vector<CpuSet> sets;
  std::optional<u32> firstPin;   // the set the first thread is restricted to
  std::optional<u32> secondPin;  // the second's
  int freeAfter = 0;             // freeFastCpuSetCount after both pins
};

// Names the case in test listings.
void PrintTo(const Machine& m, std::ostream* out) { *out << m.name; }

std::vector<Machine> machines() {
  std::vector<Machine> out;
  {
    Machine m{"EightFastCoresOfTwoAndEightSlow", {}, kFirstId + 14, kFirstId + 12, 14};
    addCores(m.sets, 8, 2, kFast);  // ids 0x100-0x10F, cores 0-7
    addCores(m.sets, 8, 1, kSlow);  // ids 0x110-0x117
    out.push_back(m);
  }
  {
    Machine m{"TwoCoresOfTwo", {}, std::nullopt, std::nullopt, 0};
    addCores(m.sets, 2, 2, kFast);  // 4 sets, but only 2 free fast cores
    out.push_back(m);
  }
  {
    Machine m{"TwoCores", {}, std::nullopt, std::nullopt, 0};
    addCores(m.sets, 2, 1, kFast);
    out.push_back(m);
  }
  {
    Machine m{"ThreeFastCoresAndFourSlow", {}, kFirstId + 2, std::nullopt, 2};
    addCores(m.sets, 3, 1, kFast);
    addCores(m.sets, 4, 1, kSlow);
    out.push_back(m);
  }
  {
    // One class: every core counts as fast.
    Machine m{"FourCoresOfOneClass", {}, kFirstId + 3, kFirstId + 2, 2};
    addCores(m.sets, 4, 1, kSlow);
    out.push_back(m);
  }
  {
    Machine m{"FewerThanFourSets", {}, std::nullopt, std::nullopt, 0};
    addCores(m.sets, 3, 1, kFast);  // 3 free fast cores, but only 3 sets
    out.push_back(m);
  }
  {
    // Slow cores listed first, fast cores of two processors after them.
    Machine m{"SlowListedFirst", {}, kFirstId + 10, kFirstId + 8, 6};
    addCores(m.sets, 4, 1, kSlow);  // ids 0x100-0x103
    addCores(m.sets, 4, 2, kFast);  // ids 0x104-0x10B, cores 4-7
    out.push_back(m);
  }
  return out;
}

// A system that records what the placement asked of it.
struct FakeSystem {
  std::vector<CpuSet> sets;
  bool refuse = false;
  int raised = 0;
  std::vector<std::vector<u32>> restrictions;

  CpuPlacement::System calls() {
    return {[this] { ++raised; }, [this] { return sets; },
            [this](std::span<const u32> ids) {
              if (refuse) return false;
              restrictions.emplace_back(ids.begin(), ids.end());
              return true;
            }};
  }
};

class PinChoice : public testing::TestWithParam<Machine> {};

TEST_P(PinChoice, TwoThreadsPinOneAfterTheOther) {
  const Machine& m = GetParam();
  FakeSystem system{m.sets};
  CpuPlacement placement(system.calls());

  placement.pinThreadToFastCore();
  std::vector<std::vector<u32>> expected;
  if (m.firstPin) expected.push_back({*m.firstPin});
  EXPECT_EQ(system.restrictions, expected);

  placement.pinThreadToFastCore();
  if (m.secondPin) expected.push_back({*m.secondPin});
  EXPECT_EQ(system.restrictions, expected);

  EXPECT_EQ(system.raised, 2) << "both threads run at time-critical priority whatever the machine";
  EXPECT_EQ(placement.freeFastCpuSetCount(), m.freeAfter);
}

INSTANTIATE_TEST_SUITE_P(Machines, PinChoice, testing::ValuesIn(machines()),
                         [](const testing::TestParamInfo<Machine>& param) { return param.param.name; });

TEST(CpuPlacement, WorkersTakeTheFastSetsThePinsLeftOneEach) {
  FakeSystem system{machines()[0].sets};
  CpuPlacement placement(system.calls());
  placement.useFreeFastCpuSet(0);
  EXPECT_TRUE(system.restrictions.empty()) << "nothing is free before the first pin";

  placement.pinThreadToFastCore();
  placement.pinThreadToFastCore();
  system.restrictions.clear();
  constexpr unsigned kWorkers = 15;  // one more than the free sets
  for (unsigned worker = 0; worker < kWorkers; ++worker) placement.useFreeFastCpuSet(worker);
  // Every fast set but the two taken (0x10C and 0x10E): first one per core
  // with no pinned thread, then the cores' second sets, 0x10D and 0x10F (the
  // other processors of the pinned cores) last; the 15th worker starts over.
  const std::vector<u32> expected = {0x100, 0x102, 0x104, 0x106, 0x108, 0x10A, 0x101, 0x103,
                                     0x105, 0x107, 0x109, 0x10B, 0x10D, 0x10F, 0x100};
  ASSERT_EQ(system.restrictions.size(), kWorkers);
  for (unsigned worker = 0; worker < kWorkers; ++worker) {
    EXPECT_EQ(system.restrictions[worker], std::vector<u32>{expected[worker]}) << "worker " << worker;
  }
}

TEST(CpuPlacement, ARefusedRestrictionClaimsNothing) {
  FakeSystem system{machines()[0].sets};
  system.refuse = true;
  CpuPlacement placement(system.calls());
  placement.pinThreadToFastCore();
  EXPECT_EQ(placement.freeFastCpuSetCount(), 0);

  // The next thread still finds the last fast core free.
  system.refuse = false;
  placement.pinThreadToFastCore();
  ASSERT_EQ(system.restrictions.size(), 1u);
  EXPECT_EQ(system.restrictions[0], std::vector<u32>{kFirstId + 14});
  EXPECT_EQ(system.raised, 2);
}

TEST(CpuPlacement, NoListNoPin) {
  FakeSystem system;
  CpuPlacement placement(system.calls());
  placement.pinThreadToFastCore();
  placement.useFreeFastCpuSet(0);
  EXPECT_TRUE(system.restrictions.empty());
  EXPECT_EQ(system.raised, 1);
  EXPECT_EQ(placement.freeFastCpuSetCount(), 0);
}

}  // namespace
