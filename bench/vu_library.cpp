// bench_vu_library [rounds]: the 400-vertex transform on VU1, on the
// interpreter and on its blocks loaded from a VU library that the
// --vu-recompile tool wrote (built at -O2, as the player's): the unit's busy
// time per MSCAL of each, best of the rounds, and their ratio. The results
// and the pairs counted must be the same both ways.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ee/scoped_timer.h"
#include "ee/vu_rounding.h"
#include "ee/vu_blocks.h"
#include "port/recompiled_libraries.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

namespace vt = vu_transform;
using testing_support::VuUnit;

constexpr int kDefaultRounds = 300;
// The library's blocks must make a call at least this many times cheaper.
constexpr double kTargetRatio = 5.0;

// The best busy time of one program run (one MSCAL) over the rounds.
uint64_t bestRunNs(VuUnit& unit, int rounds) {
  uint64_t best = UINT64_MAX;
  for (int r = 0; r < rounds; ++r) {
    const uint64_t before = unit.vu.busyNs;
    unit.vu.run(0);
    best = std::min(best, unit.vu.busyNs - before);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  ScopedTimer::nanosecondsPerTick();  // calibrated once, outside the timings

  VuUnit interpreted(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  VuUnit compiled(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  vt::fillData(interpreted.data.data());
  vt::fillData(compiled.data.data());

  setVuBlockProvider(nullptr);  // no blocks: the interpreter
  const uint64_t interpretedNs = bestRunNs(interpreted, rounds);

  RecompiledLibraries libraries(VELMIRE_VU_LIBRARY_DIR);
  setVuBlockProvider([&libraries](std::vector<VuBlockEntry>& out) { libraries.collectVuBlocks(out); });
  const size_t blocks = vuBlocks()->size();
  if (blocks == 0) {
    std::printf("error: no compiled blocks in %s\n", VELMIRE_VU_LIBRARY_DIR);
    return 1;
  }
  const uint64_t compiledNs = bestRunNs(compiled, rounds);
  setVuBlockProvider(nullptr);

  for (const VuUnit* unit : {&interpreted, &compiled}) {
    if (!unit->vu.error_.empty()) {
      std::printf("error: the transform went wrong: %s\n", unit->vu.error_.c_str());
      return 1;
    }
  }
  const bool same = interpreted.data == compiled.data && interpreted.vu.instructions == compiled.vu.instructions;
  bool right = true;
  const TowardZeroRounding rounding;  // the plain math rounds as the VU does
  for (uint32_t i = 0; i < vt::kVertices; ++i) right = right && vt::result(compiled.data.data(), i) == vt::transform(vt::vertex(i));

  const double ratio = static_cast<double>(interpretedNs) / static_cast<double>(std::max<uint64_t>(compiledNs, 1));
  std::printf("VU library: %u-vertex transform on VU1, busy time per MSCAL, best of %d rounds (%zu blocks loaded)\n",
              vt::kVertices, rounds, blocks);
  std::printf("  %-40s %10.1f us\n", "interpreted", static_cast<double>(interpretedNs) / 1e3);
  std::printf("  %-40s %10.1f us\n", "blocks from the library", static_cast<double>(compiledNs) / 1e3);
  std::printf("  interpreted over library: %.2f (target at least %.1f): %s\n", ratio, kTargetRatio,
              ratio >= kTargetRatio ? "met" : "NOT met");
  std::printf("  results and pairs counted the same both ways: %s; results equal the plain math: %s\n",
              same ? "yes" : "NO", right ? "yes" : "NO");
  return same && right ? 0 : 1;
}
