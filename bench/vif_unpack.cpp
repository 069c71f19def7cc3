// Speed of UNPACK through Vif::write: a packet of 256 vectors of every format
// into VU1 data memory, by its fast kernel (m clear, MODE 0, CL = WL = 4) and
// by the general path (the same packet with m set and MASK 0, which writes
// the same memory). Prints input bytes/s and vectors/s of both and their
// ratio; the target is each fast kernel at least twice its general path.
// Each figure is the best of several rounds.
// Run a release build: build/release/bench/bench_vif_unpack [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "best_time.h"
#include "support/vif_stream.h"

namespace {

using testing_support::VifUnit;
using vifasm::Stream;
using vifasm::Unpack;

constexpr int kDefaultRounds = 200;
constexpr int kPacketsPerRound = 64;
constexpr uint32_t kVectors = 256;
constexpr double kTargetRatio = 2.0;

struct Format {
  const char* name;
  uint32_t vn;
  uint32_t vl;
};

constexpr Format kFormats[] = {
    {"V1-32", 0, 0}, {"V1-16", 0, 1}, {"V1-8", 0, 2}, {"V2-32", 1, 0}, {"V2-16", 1, 1}, {"V2-8", 1, 2},
    {"V3-32", 2, 0}, {"V3-16", 2, 1}, {"V3-8", 2, 2}, {"V4-32", 3, 0}, {"V4-16", 3, 1}, {"V4-8", 3, 2},
    {"V4-5", 3, 3},
};

uint32_t dataWords(const Format& f) {
  const uint32_t bits = f.vn == 3 && f.vl == 3 ? 16 : (f.vn + 1) * (f.vl == 0 ? 32 : f.vl == 1 ? 16 : 8);
  return (kVectors * bits + 31) / 32;
}

// STCYCL, the unit's STMASK, then the packet, kPacketsPerRound times; whole quadwords.
std::vector<u128> stream(const Format& f, bool masked) {
  std::vector<uint32_t> data(dataWords(f));
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = i * 0x9E3779B9u;
  Stream s;
  s.add({vifasm::stcycl(4, 4), vifasm::stmask(), 0});
  for (int p = 0; p < kPacketsPerRound; ++p) {
    s.add({Unpack{.vn = f.vn, .vl = f.vl, .num = kVectors, .addr = 0, .masked = masked}.word()}).add(data);
  }
  return s.quadwords();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  std::printf("UNPACK of %u vectors through Vif::write, %d packets per round, best of %d rounds\n", kVectors,
              kPacketsPerRound, rounds);
  std::printf("%-6s %14s %14s %14s %7s\n", "format", "fast MB/s", "general MB/s", "fast Mvec/s", "ratio");
  bool met = true;
  bool same = true;
  for (const Format& f : kFormats) {
    const std::vector<u128> fastStream = stream(f, false);
    const std::vector<u128> generalStream = stream(f, true);
    VifUnit fastUnit(1);
    VifUnit generalUnit(1);
    BestTime fast, general;
    // The two take turns within each round, so that a busy machine slows them alike.
    for (int r = 0; r < rounds; ++r) {
      fast.time([&] { fastUnit.vif.write(fastStream.data(), static_cast<unsigned>(fastStream.size())); });
      general.time([&] { generalUnit.vif.write(generalStream.data(), static_cast<unsigned>(generalStream.size())); });
    }
    same = same && fastUnit.vu.data == generalUnit.vu.data && fastUnit.vif.error.empty() &&
           generalUnit.vif.error.empty() && fastUnit.vif.fifo.empty();
    const double bytes = static_cast<double>(dataWords(f)) * 4 * kPacketsPerRound;
    const double ratio = general.best / fast.best;
    met = met && ratio >= kTargetRatio;
    std::printf("%-6s %14.1f %14.1f %14.1f %6.1fx\n", f.name, bytes / fast.best / 1e6, bytes / general.best / 1e6,
                static_cast<double>(kVectors) * kPacketsPerRound / fast.best / 1e6, ratio);
  }
  std::printf("every fast kernel at least %.0fx its general path: %s\n", kTargetRatio, met ? "met" : "NOT MET");
  std::printf("both paths wrote the same memory: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
