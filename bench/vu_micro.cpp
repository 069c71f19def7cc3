// Speed of the VU micro interpreter on a vertex transform (LQI, MULAx,
// MADDAy, MADDAz, MADDw, DIV, WAITQ, MULq, FTOI4, SQI in an IBNE loop) over
// 400 vertices on a VU1-sized unit: pairs/s and vertices/s with the flags
// as decoded and with every flag-setting pair forced to produce them, the
// first run after the code changed (decoding included), and the same math
// as a plain scalar C++ loop; then the same program on its compiled blocks
// (written at build time by the VU code generator, built at -O2 as the
// recompiled-code libraries are), on their fast and on their slow
// functions. All timed in this run; each figure is the best of several
// rounds.
// Run a release build: build/release/bench/bench_vu_micro [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ee/scoped_timer.h"
#include "ee/vu.h"
#include "ee/vu_blocks.h"
#include "ee/vu_rounding.h"
#include "ee/vu_types.h"
#include "best_time.h"
#include "support/compiled_vu_blocks.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

namespace vt = vu_transform;
using testing_support::VuUnit;

constexpr int kDefaultRounds = 200;
constexpr double kTargetRatio = 30.0;  // interpreted time per vertex at most this many plain loops
// Vertices per second of the compiled blocks, as a multiple of the interpreter's (flags as decoded).
constexpr double kFastTarget = 5.0;
constexpr double kSlowTarget = 1.5;

void report(const char* what, double seconds, uint64_t pairs) {
  std::printf("%-34s %9.1f us  %7.1f M pairs/s  %7.2f M vertices/s  %6.1f ns/vertex\n", what, seconds * 1e6,
              static_cast<double>(pairs) / seconds / 1e6, vt::kVertices / seconds / 1e6,
              seconds * 1e9 / vt::kVertices);
}

// Every decoded pair whose upper operation sets flags produces them.
void forceFlags(VuMicro& vu) {
  for (VuMicro::Pair& p : vu.pairs_) {
    if (p.generation == vu.codeVersion_ && vu::UpperWord{p.hi}.setsFlags()) p.flags = true;
  }
}

// Puts the compiled blocks into the unit's per-pair block cache, where a
// lookup of the registry would put them: the run calls them at their starts.
void installBlocks(VuUnit& unit, const std::vector<CompiledVuBlock>& blocks, bool slow) {
  VuMicro& vu = unit.vu;
  vu.seenBlockGeneration_ = vuBlockGeneration.load();
  vu.blockCache_.assign(unit.code.size() / 8, {});
  for (const CompiledVuBlock& b : blocks) vu.blockCache_[b.start / 8] = {vu.codeVersion_, slow ? b.slow : b.fast};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  ScopedTimer::nanosecondsPerTick();  // calibrated once per process, outside the timings
  VuUnit decodedUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  VuUnit forcedUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  for (VuUnit* unit : {&decodedUnit, &forcedUnit}) {
    vt::fillData(unit->data.data());
    unit->vu.run(0);
    if (!unit->vu.error_.empty()) {
      std::printf("error: %s\n", unit->vu.error_.c_str());
      return 1;
    }
  }
  forceFlags(forcedUnit.vu);
  const uint64_t pairs = decodedUnit.vu.instructions;

  const std::vector<CompiledVuBlock> blocks = vu_blocks_plain::transformBlocks();
  VuUnit fastUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  VuUnit slowUnit(vt::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  installBlocks(fastUnit, blocks, false);
  installBlocks(slowUnit, blocks, true);
  // One run each: the compiled blocks take as many pairs and cycles as the interpreter.
  bool same = true;
  const auto pairsAndCycles = [](VuUnit& unit) {
    const uint64_t instructions = unit.vu.instructions, cycle = unit.vu.cycle_;
    unit.vu.run(0);
    return std::pair(unit.vu.instructions - instructions, unit.vu.cycle_ - cycle);
  };
  const auto interpretedRun = pairsAndCycles(decodedUnit);
  for (VuUnit* unit : {&fastUnit, &slowUnit}) {
    vt::fillData(unit->data.data());
    same = same && pairsAndCycles(*unit) == interpretedRun && unit->vu.error_.empty();
  }

  std::vector<vt::Vector> in(vt::kVertices);
  for (uint32_t i = 0; i < vt::kVertices; ++i) in[i] = vt::vertex(i);
  std::vector<vt::Fixed> out(vt::kVertices);

  // The variants take turns within each round, so that a busy machine slows
  // them alike; each keeps its best round.
  BestTime firstRun, decoded, forced, plain, fast, slow;
  for (int r = 0; r < rounds; ++r) {
    decoded.time([&] { decodedUnit.vu.run(0); });
    fast.time([&] { fastUnit.vu.run(0); });
    slow.time([&] { slowUnit.vu.run(0); });
    forced.time([&] { forcedUnit.vu.run(0); });
    plain.time([&] {
      const TowardZeroRounding rounding;
      for (uint32_t i = 0; i < vt::kVertices; ++i) out[i] = vt::transform(in[i]);
    });
    decodedUnit.vu.codeChanged();
    firstRun.time([&] { decodedUnit.vu.run(0); });
  }
  for (uint32_t i = 0; i < vt::kVertices; ++i) {
    for (const VuUnit* unit : {&decodedUnit, &fastUnit, &slowUnit}) same = same && out[i] == vt::result(unit->data.data(), i);
  }

  std::printf("VU micro interpreter, vertex transform of %u vertices, %llu pairs, best of %d rounds\n",
              vt::kVertices, static_cast<unsigned long long>(pairs), rounds);
  report("first run after codeChanged", firstRun.best, pairs);
  report("interpreted, flags as decoded", decoded.best, pairs);
  report("interpreted, flags forced on", forced.best, pairs);
  report("plain scalar C++", plain.best, pairs);
  report("compiled blocks, fast functions", fast.best, pairs);
  report("compiled blocks, slow functions", slow.best, pairs);
  const double ratio = decoded.best / plain.best;
  std::printf("interpreted / plain per vertex: %.1fx (target at most %.0fx): %s\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "met" : "NOT MET");
  const double fastRatio = decoded.best / fast.best;
  const double slowRatio = decoded.best / slow.best;
  std::printf("compiled vertices/s over interpreted: fast %.1fx (target at least %.0fx): %s; slow %.2fx (target at "
              "least %.1fx): %s\n",
              fastRatio, kFastTarget, fastRatio >= kFastTarget ? "met" : "NOT MET", slowRatio, kSlowTarget,
              slowRatio >= kSlowTarget ? "met" : "NOT MET");
  std::printf("results (and, compiled, pairs and cycles) equal the plain loop's and the interpreter's: %s\n",
              same ? "yes" : "NO");
  return same ? 0 : 1;
}
