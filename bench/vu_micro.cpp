// Speed of the VU micro interpreter on a vertex transform (LQI, MULAx,
// MADDAy, MADDAz, MADDw, DIV, WAITQ, MULq, FTOI4, SQI in an IBNE loop) over
// 400 vertices on a VU1-sized unit: pairs/s and vertices/s with the flags
// as decoded and with every flag-setting pair forced to produce them, the
// first run after the code changed (decoding included), and the same math
// as a plain scalar C++ loop, all timed in this run. Each figure is the
// best of several rounds.
// Run a release build: build/release/bench/bench_vu_micro [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ee/scoped_timer.h"
#include "ee/vu.h"
#include "ee/vu_rounding.h"
#include "ee/vu_types.h"
#include "best_time.h"
#include "support/vu_transform.h"
#include "support/vu_unit.h"

namespace {

namespace vt = vu_transform;
using testing_support::VuUnit;

constexpr int kDefaultRounds = 200;
constexpr double kTargetRatio = 30.0;  // interpreted time per vertex at most this many plain loops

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

  std::vector<vt::Vector> in(vt::kVertices);
  for (uint32_t i = 0; i < vt::kVertices; ++i) in[i] = vt::vertex(i);
  std::vector<vt::Fixed> out(vt::kVertices);

  // The variants take turns within each round, so that a busy machine slows
  // them alike; each keeps its best round.
  BestTime firstRun, decoded, forced, plain;
  for (int r = 0; r < rounds; ++r) {
    decoded.time([&] { decodedUnit.vu.run(0); });
    forced.time([&] { forcedUnit.vu.run(0); });
    plain.time([&] {
      const TowardZeroRounding rounding;
      for (uint32_t i = 0; i < vt::kVertices; ++i) out[i] = vt::transform(in[i]);
    });
    decodedUnit.vu.codeChanged();
    firstRun.time([&] { decodedUnit.vu.run(0); });
  }
  bool same = true;
  for (uint32_t i = 0; i < vt::kVertices; ++i) same = same && out[i] == vt::result(decodedUnit.data.data(), i);

  std::printf("VU micro interpreter, vertex transform of %u vertices, %llu pairs, best of %d rounds\n",
              vt::kVertices, static_cast<unsigned long long>(pairs), rounds);
  report("first run after codeChanged", firstRun.best, pairs);
  report("interpreted, flags as decoded", decoded.best, pairs);
  report("interpreted, flags forced on", forced.best, pairs);
  report("plain scalar C++", plain.best, pairs);
  const double ratio = decoded.best / plain.best;
  std::printf("interpreted / plain per vertex: %.1fx (target at most %.0fx): %s\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "met" : "NOT MET");
  std::printf("results equal the plain loop's: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
