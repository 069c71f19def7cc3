// Speed of the texel fetches over every texel of a 256 x 256 texture with
// REPEAT, in PSMCT32, PSMT8 and PSMT4:
// - the one-texel fetch fetchTexel against GsMemory::read of the same format
//   (chosen at compile time; plus the CLUT lookup for the indexed formats) on
//   the same in-range coordinates, both called once per texel through a
//   function that the compiler neither inlines nor specialises for its
//   arguments, as a pixel function runs the fetch once per pixel with the
//   primitive's fields read at run time; target ratio at least 1;
// - the 8-texel fetch fetchTexels8 against eight such fetchTexel calls on the
//   same eight coordinates, as the 8-pixel kernel would otherwise fetch a
//   group, along the rows and turned (below); target ratio at least 3.
// Prints texels/s of each and the ratios. Each figure is the best of several
// rounds. Run a release build: build/release/bench/bench_texel_fetch [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "best_time.h"
#include "gs/gs.h"
#include "gs/pixel/fetch_texel.h"
#include "gs/pixel/fetch_texels8.h"

namespace {

constexpr int kDefaultRounds = 50;
constexpr int kSize = 256;
constexpr u32 kTbp = 0x800;
constexpr u32 kTbw = 4;
constexpr double kTargetRatio = 1.0;
constexpr double kTarget8Ratio = 3.0;
constexpr int kLanes = 8;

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

GsPrimitive texturedPrimitive(u32 psm, const ClutTable& clut) {
  GsPrimitive prim;
  prim.tme = 1;
  prim.tpsm = psm;
  prim.tbp = kTbp;
  prim.tbw = kTbw;
  prim.tw = prim.th = kSize;
  prim.clut = clut.data();
  setUpTexelFetch(prim);  // as the draw sets up every primitive
  return prim;
}

// Every coordinate of the texture, in arrays of eight lanes made before the
// fetch, as the kernel holds them (not lane by lane just before). Along the
// rows, each group's texels follow on one row, as a sprite drawn texel for
// texel reads them; turned, the texture is walked at 30 degrees and 1.25
// texels a pixel, as a triangle reads it, and no group's texels follow.
struct Coordinates {
  std::vector<s32> u, v;
  explicit Coordinates(bool turned) {
    constexpr double kCos = 0.8660254037844387 * 1.25, kSin = 0.5 * 1.25;
    for (s32 y = 0; y < kSize; ++y) {
      for (s32 x = 0; x < kSize; ++x) {
        u.push_back(turned ? static_cast<s32>(x * kCos - y * kSin) + kSize : x);
        v.push_back(turned ? static_cast<s32>(x * kSin + y * kCos) : y);
      }
    }
  }
};

// Adds the texels of each group of eight coordinates, fetched by
// fetch(us, vs, texels), to sum.
template <typename Fetch8>
void scanGroups(u32& sum, const Coordinates& c, Fetch8 fetch) {
  u32 texels[kLanes];
  for (std::size_t g = 0; g < c.u.size(); g += kLanes) {
    fetch(&c.u[g], &c.v[g], texels);
    // The same sum for every format: left to itself the compiler unrolls it
    // for PSMCT32 but keeps a loop for PSMT8 and PSMT4 that reloads the
    // array's address for each texel, which adds a like cost to both timed
    // sides of those two formats only and draws their ratios towards 1.
#pragma GCC unroll 8
    for (u32 t : texels) sum += t;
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
  const GsPrimitive prim = texturedPrimitive(Psm, clut);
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

template <u32 Psm>
bool compare8(const char* name, bool turned, Gs& gs, const ClutTable& clut, int rounds) {
  const GsPrimitive prim = texturedPrimitive(Psm, clut);
  const Coordinates coordinates(turned);
  u32 gathered = 0, single = 0;
  BestTime gatherTime, singleTime;
  for (int r = 0; r < rounds; ++r) {
    gatherTime.time([&] {
      scanGroups(gathered, coordinates, [&](const s32* us, const s32* vs, u32* texels) {
        fetchTexels8(&gs, &prim, us, vs, texels, nullptr);
      });
    });
    singleTime.time([&] {
      scanGroups(single, coordinates, [&](const s32* us, const s32* vs, u32* texels) {
        for (int i = 0; i < kLanes; ++i) texels[i] = fetchOne(&gs, &prim, us[i], vs[i]);
      });
    });
  }
  const double texels = double{kSize} * kSize;
  const double ratio = singleTime.best / gatherTime.best;
  std::printf("%-7s %-6s fetchTexels8 %6.1f M texels/s, 8 x fetchTexel %6.1f M texels/s, "
              "ratio %.2f (at least %.1f)%s\n",
              name, turned ? "turned" : "rows", texels / gatherTime.best / 1e6, texels / singleTime.best / 1e6,
              ratio, kTarget8Ratio, gathered == single ? "" : "  [the texels differ]");
  return ratio >= kTarget8Ratio && gathered == single;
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
  for (bool turned : {false, true}) {
    ok = compare8<kPsmCt32>("PSMCT32", turned, *gs, clut, rounds) && ok;
    ok = compare8<kPsmT8>("PSMT8", turned, *gs, clut, rounds) && ok;
    ok = compare8<kPsmT4>("PSMT4", turned, *gs, clut, rounds) && ok;
  }
  return ok ? 0 : 1;
}
