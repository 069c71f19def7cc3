// Speed of the VU upper handlers as the micro-mode interpreter calls them:
// pairStart and the decoded upper handler of every pair of a vertex-transform
// program, with the MAC flags as decoding chose them and with them forced on
// for every pair, next to the same lane arithmetic written directly with host
// vectors, all timed in this run. (The run loop comes with the lower
// operations; until then the handlers are timed on their own.)
// Run a release build: build/release/bench/bench_vu_upper [millions of pairs]
#include <immintrin.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ee/vu_ops.h"
#include "ee/vu_rounding.h"
#include "tests/support/vu_encoder.h"

namespace {

using namespace vuasm;

constexpr unsigned long long kDefaultMillions = 100;
constexpr uint32_t kCodeSize = 0x4000;

// A matrix times a vertex, a perspective scale, the conversion to fixed
// point, clipping and a colour clamp: the shape of a VU1 transform loop.
const uint32_t kUpperWords[] = {
    upper::mulabc(kLaneX, kXyzw, 4, 8),   upper::maddabc(kLaneY, kXyzw, 5, 8), upper::maddabc(kLaneZ, kXyzw, 6, 8),
    upper::maddbc(kLaneW, kXyzw, 9, 7, 0), upper::clipw(9, 9),                 upper::mulq(kXyz, 10, 9),
    upper::ftoi(4, kXyzw, 11, 10),         upper::itof(0, kXyzw, 12, 13),       upper::mul(kXyzw, 12, 12, 14),
    upper::maxi(kXyzw, 12, 12),            upper::minii(kXyzw, 12, 12),         upper::add(kXyzw, 15, 15, 16),
    upper::sub(kXyz, 17, 15, 9),           upper::addbc(kLaneW, kX, 18, 18, 0), upper::mulai(kXyzw, 17),
    upper::nop(),
};
constexpr int kPairs = static_cast<int>(std::size(kUpperWords));

struct Unit {
  std::array<u128, 32> vf{};
  std::array<uint32_t, 32> vi{};
  u128 acc{};
  std::vector<uint8_t> code;
  std::vector<uint8_t> data = std::vector<uint8_t>(kCodeSize);
  VuMicro vu;

  explicit Unit(const Program& program)
      : code(program.bytes()), vu(VuRegs{vf.data(), vi.data(), &acc}, code.data(), kCodeSize, data.data(), kCodeSize) {
    for (int r = 0; r < 32; ++r) {
      for (int lane = 0; lane < 4; ++lane) vf[r].f[lane] = 0.25f * static_cast<float>(r + lane + 1);
    }
    vf[0] = u128{.f = {0, 0, 0, 1.0f}};
    vi[kVuQ] = std::bit_cast<uint32_t>(0.5f);
    vi[kVuI] = std::bit_cast<uint32_t>(1.5f);
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The interpreter's part of a pair that concerns the upper half.
double timeHandlers(Unit& unit, const std::vector<VuMicro::Pair>& pairs, unsigned long long rounds) {
  const TowardZeroRounding rounding;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long long r = 0; r < rounds; ++r) {
    for (const VuMicro::Pair& p : pairs) {
      unit.vu.pairStart();
      p.upperOp(unit.vu, p);
    }
  }
  unit.vu.settleFlags(true);
  return secondsSince(start);
}

// The same lane arithmetic straight on host vectors: one multiply and one
// add per pair, no decoding, clamping, masking or flags.
double timeNative(Unit& unit, unsigned long long rounds) {
  const TowardZeroRounding rounding;
  __m128 regs[kPairs + 2];
  for (int k = 0; k < kPairs + 2; ++k) regs[k] = _mm_load_ps(unit.vf[k % 32].f);
  const auto start = std::chrono::steady_clock::now();
  for (unsigned long long r = 0; r < rounds; ++r) {
    for (int k = 0; k < kPairs; ++k) regs[k] = _mm_add_ps(_mm_mul_ps(regs[k + 1], regs[k + 2]), regs[k]);
    __asm__ volatile("" : : "m"(regs) : "memory");  // keeps every round
  }
  const double seconds = secondsSince(start);
  for (int k = 0; k < kPairs; ++k) _mm_store_ps(unit.vf[k].f, regs[k]);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long long millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const unsigned long long rounds = millions * 1000000ull / kPairs;
  Program program(kCodeSize);
  for (int k = 0; k < kPairs; ++k) program.at(8u * static_cast<uint32_t>(k), pair(kUpperWords[k], lower::nop()));
  Unit unit(program);

  std::vector<VuMicro::Pair> decoded;
  for (int k = 0; k < kPairs; ++k) decoded.push_back(unit.vu.decode(8u * static_cast<uint32_t>(k)));
  std::vector<VuMicro::Pair> forced = decoded;
  int flagged = 0;
  for (VuMicro::Pair& p : forced) {
    flagged += p.flags;
    p.flags = true;
  }

  const double pairs = static_cast<double>(rounds) * kPairs;
  const double native = timeNative(unit, rounds);
  const double asDecoded = timeHandlers(unit, decoded, rounds);
  const double flagsOn = timeHandlers(unit, forced, rounds);
  std::printf("%d pairs, %d with flags as decoded; %.0f million pairs per run\n", kPairs, flagged, pairs / 1e6);
  std::printf("%-22s %12s %10s %14s\n", "run", "Mpairs/s", "ns/pair", "x native time");
  const struct {
    const char* name;
    double seconds;
  } runs[] = {{"native lane arithmetic", native}, {"flags as decoded", asDecoded}, {"flags forced on", flagsOn}};
  for (const auto& run : runs) {
    std::printf("%-22s %12.1f %10.2f %14.2f\n", run.name, pairs / run.seconds / 1e6, run.seconds / pairs * 1e9,
                run.seconds / native);
  }
  return 0;
}
