// Speed of the one-texel fetch: fetchTexel over every texel of a 256 x 256
// texture with REPEAT, in PSMCT32, PSMT8 and PSMT4, against GsMemory::read of
// the same format (chosen at compile time; plus the CLUT lookup for the
// indexed formats) on the same in-range coordinates. Both are called once per
// texel through a function that the compiler neither inlines nor specialises
// for its arguments, as a pixel function runs the fetch once per pixel with
// the primitive's fields read at run time. Prints texels/s of both and their ratio; the
// target is a ratio of at least 1. Each figure is the best of several rounds.
// Run a release build: build/release/bench/bench_texel_fetch [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "best_time.h"
#include "gs/gs.h"
#include "gs/pixel/fetch_texel.h"

namespace {

constexpr int kDefaultRounds = 50;
constexpr int kSize = 256;
constexpr u32 kTbp = 0x800;
constexpr u32 kTbw = 4;
constexpr double kTargetRatio = 1.0;

[[gnu::noipa]] u32 fetchOne(const Gs* gs, const GsPrimitive* prim, s32 u, s32 v) {
  return fetchTexel(gs, prim, u, v);
}

template <u32 Psm>
[[gnu::noipa]] u32 readOne(const GsMemory& memory, const GsPrimitive* prim, const u32* clut, s32 u, s32 v) {
  const u32 raw = memory.read<Psm>(static_cast<u16>(prim->tbp), static_cast<u16>(prim->tbw), u, v);
  if constexpr (Psm == kPsmCt32) {
    return raw;
  } else {
    return clut[raw];
  }
}

// Adds the texel of every coordinate of the texture, row by row, to sum.
template <typename Fetch>
void scan(u32& sum, Fetch fetch) {
  for (s32 v = 0; v < kSize; ++v)
    for (s32 u = 0; u < kSize; ++u) sum += fetch(u, v);
}

template <u32 Psm>
bool compare(const char* name, Gs& gs, const ClutTable& clut, int rounds) {
  GsPrimitive prim;
  prim.tme = 1;
  prim.tpsm = Psm;
  prim.tbp = kTbp;
  prim.tbw = kTbw;
  prim.tw = prim.th = kSize;
  prim.clut = clut.data();
  u32 fetched = 0, read = 0;
  BestTime fetchTime, readTime;
  // Turns in each round, so that a busy moment of the machine slows both.
  for (int r = 0; r < rounds; ++r) {
    fetchTime.time([&] { scan(fetched, [&](s32 u, s32 v) { return fetchOne(&gs, &prim, u, v); }); });
    readTime.time([&] { scan(read, [&](s32 u, s32 v) { return readOne<Psm>(gs.memory, &prim, clut.data(), u, v); }); });
  }
  const double fetchSeconds = fetchTime.best, readSeconds = readTime.best;
  const double texels = double{kSize} * kSize;
  const double ratio = readSeconds / fetchSeconds;
  std::printf("%-7s fetchTexel %6.1f M texels/s, GsMemory::read %6.1f M texels/s, ratio %.2f (at least %.1f)%s\n",
              name, texels / fetchSeconds / 1e6, texels / readSeconds / 1e6, ratio, kTargetRatio,
              fetched == read ? "" : "  [the texels differ]");
  return ratio >= kTargetRatio && fetched == read;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  auto gs = std::make_unique<Gs>();
  u32* words = gs->memory.words();
  for (u32 w = 0; w < kGsMemoryWords; ++w) words[w] = w * 0x9E3779B1u;
  ClutTable clut;
  for (u32 i = 0; i < clut.size(); ++i) clut[i] = i * 0x01010101u;
  bool ok = compare<kPsmCt32>("PSMCT32", *gs, clut, rounds);
  ok = compare<kPsmT8>("PSMT8", *gs, clut, rounds) && ok;
  ok = compare<kPsmT4>("PSMT4", *gs, clut, rounds) && ok;
  return ok ? 0 : 1;
}
