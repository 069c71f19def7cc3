// The fast form of the one-texel fetch: its wrap masks against wrapCoord over
// every mode, random sizes and region bounds and coordinates over the whole
// i32 range; and fetches of primitives set up for it against the general
// fetch of the same fields, for every format and wrap pair.
#include "gs/pixel/texel_fetch_setup.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "texture_support.h"

namespace {

using namespace testing_support;
using namespace wrap_mode;

constexpr s32 kIntMin = std::numeric_limits<s32>::min();
constexpr s32 kIntMax = std::numeric_limits<s32>::max();
constexpr u32 kModes[] = {kRepeat, kClamp, kRegionClamp, kRegionRepeat};

// A coordinate anywhere in the i32 range, one near the texture, or an end of
// the range.
s32 randomCoordinate(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return static_cast<s32>(rng() % 2400) - 1200;
    case 1: return rng() % 2 ? kIntMin : kIntMax;
    default: return static_cast<s32>(rng());
  }
}

TEST(WrapMasks, EqualWrapCoordOrDeclineTheClampModes) {
  std::mt19937 rng(41);
  for (u32 mode : kModes) {
    for (int round = 0; round < 2000; ++round) {
      // Powers of two up to 1024 as the draw state makes them, and a few
      // sizes no texture has.
      const s32 size = round % 8 == 0 ? static_cast<s32>(rng() % 2048) : 1 << (rng() % 11);
      const u32 lo = randomBound(rng), hi = randomBound(rng);
      WrapMasks masks;
      const bool masked = wrapMasks(mode, size, lo, hi, &masks);
      ASSERT_EQ(masked, mode == kRepeat || mode == kRegionRepeat) << mode;
      if (!masked) continue;
      for (int i = 0; i < 50; ++i) {
        const s32 c = randomCoordinate(rng);
        ASSERT_EQ(masks.apply(c), wrapCoord(c, mode, size, lo, hi))
            << "mode " << mode << " size " << size << " lo " << lo << " hi " << hi << " c " << c;
      }
    }
  }
}

// Only REPEAT and REGION_REPEAT on both axes in PSMCT32, PSMT8 or PSMT4 take
// the fast form.
TEST(SetUpTexelFetch, ChoosesTheFastFormOnlyWhereMasksServe) {
  for (u32 psm : {kPsmCt32, kPsmCt24, kPsmCt16, kPsmT8, kPsmT4, kPsmT8h, kPsmT4hl, kPsmZ32}) {
    for (u32 wms : kModes) {
      for (u32 wmt : kModes) {
        GsDrawState s;
        s.tpsm = psm;
        s.wms = wms;
        s.wmt = wmt;
        setUpTexelFetch(s);
        const bool masked = (wms == kRepeat || wms == kRegionRepeat) && (wmt == kRepeat || wmt == kRegionRepeat);
        const bool format = psm == kPsmCt32 || psm == kPsmT8 || psm == kPsmT4;
        EXPECT_EQ(s.fetchPsm, masked && format ? psm : GsDrawState::kNoFastFetch) << psm << " " << wms << wmt;
      }
    }
  }
}

// A primitive set up for the fast form fetches what the general fetch of the
// same fields fetches: every format and wrap pair, random bases and widths
// (past the end of memory too), sizes, bounds, CSA and coordinates.
TEST(SetUpTexelFetch, FastFetchEqualsTheGeneralFetch) {
  std::mt19937 rng(43);
  fillMemory(sharedGs(), 43);
  for (u32 psm : {kPsmCt32, kPsmCt24, kPsmCt16, kPsmT8, kPsmT4, kPsmT8h}) {
    for (u32 wms : kModes) {
      for (u32 wmt : kModes) {
        for (int round = 0; round < 30; ++round) {
          TexturedPrimitive t(psm, round % 3 == 0 ? rng() : rng() % 0x4000, round % 3 == 1 ? rng() : rng() % 64);
          GsPrimitive& p = t.prim;
          setRandomWrap(p, wms, wmt, rng);
          p.csa = rng() % 32 * 16;
          GsPrimitive general = p;
          setUpTexelFetch(p);
          ASSERT_EQ(general.fetchPsm, GsDrawState::kNoFastFetch);
          for (int i = 0; i < 200; ++i) {
            const s32 u = randomCoordinate(rng), v = randomCoordinate(rng);
            ASSERT_EQ(fetchTexel(t.gs, &p, u, v), fetchTexel(t.gs, &general, u, v))
                << std::hex << "psm " << psm << std::dec << " wrap " << wms << wmt << " u " << u << " v " << v
                << " tbp " << p.tbp << " tbw " << p.tbw;
          }
        }
      }
    }
  }
}

}  // namespace
