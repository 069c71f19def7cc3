// The fast form of the one-texel fetch: its wrap masks against wrapCoord over
// every mode, random sizes and region bounds and coordinates over the whole
// i32 range; and fetches of primitives set up for it against the general
// fetch of the same fields, for every format and wrap pair.
#include "gs/pixel/texel_fetch_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The 8-texel fetch's fast form is chosen only where both wraps only mask and
// every texel lies inside memory by its unmasked address (the largest of all
// texels, in 64 bits), and is chosen for textures well inside memory: bases
// near the end of memory and REGION_REPEAT included.
TEST(SetUpTexelFetch, LanesFormOnlyWhereEveryTexelStaysInsideMemory) {
  using namespace texel_address;
  std::mt19937 rng(47);
  int chosen = 0, declined = 0;
  const auto check = [&]<typename Shape>(Shape, u32 psm, const u16* table) {
    for (int round = 0; round < 12; ++round) {
      GsDrawState s;
      s.tpsm = psm;
      s.wms = round % 4 == 3 ? kRegionRepeat : kRepeat;
      s.wmt = kRepeat;
      s.minu = 0x3FF;
      s.maxu = round % 2;  // an OR of 1 or 0
      s.tw = 1 << (5 + rng() % 4);
      s.th = 1 << (5 + rng() % 4);
      s.tbw = rng() % 12;
      // Up to eight pages below the end of memory, or anywhere.
      s.tbp = round % 3 == 0 ? rng() % kGsMemoryBlocks : kGsMemoryBlocks - kPageBlocks * (1 + rng() % 8);
      setUpTexelFetch(s);
      ASSERT_EQ(s.fetchPsm, psm);
      u64 last = 0;
      for (u32 y = 0; y < static_cast<u32>(s.th); ++y) {
        for (u32 x = 0; x < static_cast<u32>(s.tw); ++x) {
          const u64 page = u64{y >> Shape::kHeightLog2} * Shape::pagesPerRow(s.tbw) + (x >> Shape::kWidthLog2);
          const u32 inPage = (y & ((1u << Shape::kHeightLog2) - 1)) << Shape::kWidthLog2 |
                             (x & ((1u << Shape::kWidthLog2) - 1));
          last = std::max(last, page * kPageBlocks * Shape::kUnitsPerBlock + s.fetchBase + table[inPage]);
        }
      }
      const bool masksOnly = s.wms == kRepeat || s.maxu == 0;
      if (!masksOnly || last > Shape::kMask) {
        EXPECT_EQ(s.fetchLanesForm, GsDrawState::kNoFastFetch) << psm << " tbp " << s.tbp << " last " << last;
      }
      const bool chose = (s.fetchLanesForm & ~GsDrawState::kWholePages) == psm;
      chosen += chose;
      declined += !chose;
      if (masksOnly && s.tbp + kPageBlocks * 8 <= kGsMemoryBlocks && s.tbw <= 4) {
        EXPECT_TRUE(chose) << psm << " tbp " << s.tbp << " tbw " << s.tbw;
      }
      if (chose) {
        EXPECT_EQ(s.fetchRowStep, Shape::rowStep(s.tbw));
      }
    }
  };
  for (int repeat = 0; repeat < 4; ++repeat) {
    check(Shape32{}, kPsmCt32, kSwizzle.t32());
    check(Shape8{}, kPsmT8, kSwizzle.t8());
    check(Shape4{}, kPsmT4, kSwizzle.t4());
  }
  EXPECT_GT(chosen, 20);
  EXPECT_GT(declined, 20);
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
