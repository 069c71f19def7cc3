// What compiled-block lookups cost a program that has no compiled blocks:
// the 400-vertex transform interpreted on a VU1-sized unit with 100,000
// registered blocks of which none matches and the collection on
// (VELMIRE_VU_COLLECT), against an empty registry without collection. Each
// run follows a code change, as after every upload of the program, so that
// its block starts are looked up again (the runs after it hit the per-pair
// cache and are timed too). Also: block lookups per second on two threads
// (VU0 and VU1) while the main thread adds blocks 100 times, against the
// same lookups with nothing added.
// Run a release build: build/release/bench/bench_vu_blocks [rounds]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "best_time.h"
#include "ee/scoped_timer.h"
#include "ee/vu.h"
#include "ee/vu_block_collection.h"
#include "ee/vu_blocks.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

namespace vt = vu_transform;
using testing_support::VuUnit;

constexpr int kDefaultRounds = 200;
constexpr int kRegistered = 100'000;
constexpr int kAdds = 100;
constexpr int kStretch = 20;  // rounds of one variant in a row
constexpr double kTargetRatio = 0.97;  // vertices per second, full registry and collection over empty

uint32_t neverRun(VuMicro& m) { return m.endPc_; }

// Blocks whose hashes match no code of the benchmark (a pseudo-random sequence).
std::vector<VuBlockEntry> unmatchedBlocks(int count, uint64_t seed) {
  std::vector<VuBlockEntry> blocks(count);
  uint64_t state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    blocks[i] = {static_cast<uint32_t>(i * 8 % VuUnit::kVu1Size), static_cast<uint32_t>(i % 65 + 1), state, &neverRun};
  }
  return blocks;
}

void useRegistry(const std::vector<VuBlockEntry>& blocks, const std::string& collectionFile) {
  setVuBlockProvider([&blocks](std::vector<VuBlockEntry>& out) { out = blocks; });
  vuBlocks();
  vuBlockCollection().reset(collectionFile);
}

double verticesPerSecond(double seconds) { return vt::kVertices / seconds; }

// Lookups of every pair's block on `unit` until `stop`; how many.
uint64_t lookUpUntil(VuUnit& unit, const std::atomic<bool>& stop) {
  uint64_t lookups = 0;
  const uint32_t pairs = static_cast<uint32_t>(unit.code.size() / 8);
  for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); i = (i + 1) % pairs, ++lookups) {
    if (unit.vu.findBlock(i * 8) != nullptr) std::abort();  // none matches
  }
  return lookups;
}

// Lookups per second on VU0's and VU1's threads while `mainThread` runs.
template <typename Body>
double lookupsPerSecond(VuUnit& vu0, VuUnit& vu1, Body mainThread) {
  std::atomic<bool> stop{false};
  uint64_t counts[2] = {};
  const auto start = std::chrono::steady_clock::now();
  std::thread threads[2] = {std::thread([&] { counts[0] = lookUpUntil(vu0, stop); }),
                            std::thread([&] { counts[1] = lookUpUntil(vu1, stop); })};
  mainThread();
  stop.store(true);
  for (std::thread& t : threads) t.join();
  return static_cast<double>(counts[0] + counts[1]) / secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  ScopedTimer::nanosecondsPerTick();  // calibrated once per process, outside the timings
  const std::string collectionFile = (std::filesystem::temp_directory_path() / "velmire-bench-vu-blocks.txt").string();
  const std::vector<VuBlockEntry> none;
  const std::vector<VuBlockEntry> registered = unmatchedBlocks(kRegistered, 1);

  VuUnit emptyUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  VuUnit fullUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  vt::fillData(emptyUnit.data.data());
  vt::fillData(fullUnit.data.data());

  // The registry is the process's: the variants take turns in stretches of
  // rounds, each begun with an untimed run (building a registry of 100,000
  // blocks leaves little of the unit's data in the caches). Each variant
  // keeps its best round.
  BestTime emptyAfterChange, fullAfterChange, emptyCached, fullCached;
  const auto stretch = [](VuUnit& unit, BestTime& afterChange, BestTime& cached, int count) {
    unit.vu.run(0);
    for (int r = 0; r < count; ++r) {
      unit.vu.codeChanged();
      afterChange.time([&] { unit.vu.run(0); });
      cached.time([&] { unit.vu.run(0); });
    }
  };
  for (int done = 0; done < rounds; done += kStretch) {
    const int count = std::min(kStretch, rounds - done);
    useRegistry(none, "");
    stretch(emptyUnit, emptyAfterChange, emptyCached, count);
    useRegistry(registered, collectionFile);
    stretch(fullUnit, fullAfterChange, fullCached, count);
  }
  const size_t collected = vuBlockCollection().blocks().size();
  for (const VuUnit* unit : {&emptyUnit, &fullUnit}) {
    if (!unit->vu.error_.empty() || vt::result(unit->data.data(), 0) != vt::transform(vt::vertex(0))) {
      std::printf("error: the transform went wrong: %s\n", unit->vu.error_.c_str());
      return 1;
    }
  }

  std::printf("VU blocks: %u-vertex transform on the interpreter, best of %d rounds\n", vt::kVertices, rounds);
  std::printf("  %-58s %8.2f M vertices/s\n", "empty registry, no collection, after a code change",
              verticesPerSecond(emptyAfterChange.best) / 1e6);
  std::printf("  %-58s %8.2f M vertices/s\n", "100,000 blocks, none matching, collecting, after a change",
              verticesPerSecond(fullAfterChange.best) / 1e6);
  std::printf("  %-58s %8.2f M vertices/s\n", "empty registry, lookups cached", verticesPerSecond(emptyCached.best) / 1e6);
  std::printf("  %-58s %8.2f M vertices/s\n", "100,000 blocks, collecting, lookups cached",
              verticesPerSecond(fullCached.best) / 1e6);
  const double ratio = emptyAfterChange.best / fullAfterChange.best;
  const double cachedRatio = emptyCached.best / fullCached.best;
  std::printf("  full over empty after a change: %.3f (target at least %.2f): %s; lookups cached: %.3f\n", ratio,
              kTargetRatio, ratio >= kTargetRatio ? "met" : "NOT MET", cachedRatio);
  std::printf("  blocks collected: %zu\n", collected);

  // Lookups on two threads, with and without blocks being added meanwhile.
  VuUnit vu0(vt::program(VuUnit::kVu0Size), VuUnit::kVu0Size);
  VuUnit vu1(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  useRegistry(registered, "");
  const std::vector<VuBlockEntry> extra = unmatchedBlocks(kAdds, 2);
  double addSeconds = 0;
  const double whileAdding = lookupsPerSecond(vu0, vu1, [&] {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAdds; ++i) addVuBlocks(std::span(&extra[i], 1));
    addSeconds = secondsSince(start);
  });
  const double alone = lookupsPerSecond(vu0, vu1, [&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(addSeconds));
  });
  std::printf("  lookups on two threads: %.2f M/s alone, %.2f M/s while %d additions ran (%.3f s): %.3f of alone\n",
              alone / 1e6, whileAdding / 1e6, kAdds, addSeconds, whileAdding / alone);
  setVuBlockProvider(nullptr);
  return 0;
}
