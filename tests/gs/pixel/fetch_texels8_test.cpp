// The 8-texel fetch against the one-texel fetch, lane by lane, on random
// textures, wrap modes and coordinates over the whole i32 range; its byte
// offsets against GsMemory's own address rule; the formats it declines; the
// last byte and nibble of GS memory. Its gathers read GS memory that ends at
// a page the processor refuses to read: a lane reading past the spare word
// faults.
#include "gs/pixel/fetch_texels8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "gs/pixel/texel_fetch_setup.h"
#include "support/guarded_gs.h"
#include "texture_support.h"

namespace {

using namespace testing_support;

constexpr u32 kServedFormats[] = {kPsmCt32, kPsmCt24, kPsmT8, kPsmT4, kPsmT8h, kPsmT4hl, kPsmT4hh};
constexpr u32 kSentinel = 0xDEADBEEF;

using Lanes = std::array<s32, 8>;
using Words8 = std::array<u32, 8>;

// The byte that GsMemory's rule gives for the wrapped texel (x, y): its
// element's first byte, or for PSMT4 the byte that holds the nibble.
u32 expectedOffset(const GsPrimitive& p, u32 x, u32 y) {
  const PsmLayout layout = psmLayout(p.tpsm);
  const u32 unit = pixelAddress(layout, static_cast<u16>(p.tbp), static_cast<u16>(p.tbw), x, y);
  return layout.unitBits == 4 ? unit >> 1 : unit * (layout.unitBits / 8);
}

// The one GS of these tests: building one costs more than the fetches a test
// makes.
Gs& guardedGs() {
  static GuardedGs guarded;
  return *guarded.gs;
}

// A texture on the guarded GS.
struct GuardedTexture : TexturedPrimitive {
  GuardedTexture(u32 psm, u32 tbp, u32 tbw, u32 (*entry)(u32) = colourEntry) : TexturedPrimitive(psm, tbp, tbw, entry) {
    gs = &guardedGs();
  }
};

// A coordinate: anything in the i32 range, or one near the texture, where
// the clamp modes keep it as it is.
s32 randomCoordinate(std::mt19937& rng) {
  return rng() % 2 ? static_cast<s32>(rng()) : static_cast<s32>(rng() % 1200) - 60;
}

// Every lane equals fetchTexel, and its offset is where GsMemory puts the
// wrapped texel; 7 formats x 16 wrap pairs, each with random fields (CSA
// windows that run past CLUT entry 255 included), set up for the fast fetch
// or not.
TEST(FetchTexels8, EveryLaneEqualsTheOneTexelFetch) {
  std::mt19937 rng(45);
  fillMemory(guardedGs(), 45);
  for (u32 psm : kServedFormats) {
    for (u32 wms = 0; wms < 4; ++wms) {
      for (u32 wmt = 0; wmt < 4; ++wmt) {
        for (int round = 0; round < 40; ++round) {
          GuardedTexture t(psm, rng(), rng());
          GsPrimitive& p = t.prim;
          setRandomWrap(p, wms, wmt, rng);
          p.csa = rng();
          p.aem = static_cast<u8>(rng() % 3);  // any non-zero value sets it
          p.ta0 = rng();
          // Half the rounds set up as the draw does, so the fast forms of the
          // masked wraps are fetched; the rest keep the general fetch.
          if (round % 4 < 2) setUpTexelFetch(p);
          // Every other group runs along one row, texel after texel, as a
          // sprite drawn texel for texel reads it.
          const bool run = round % 2 != 0;
          const s32 u0 = randomCoordinate(rng), v0 = randomCoordinate(rng);
          Lanes u, v;
          for (int i = 0; i < 8; ++i) {
            u[i] = run ? static_cast<s32>(static_cast<u32>(u0) + i) : randomCoordinate(rng);
            v[i] = run ? v0 : randomCoordinate(rng);
          }
          Words8 texels, offsets;
          ASSERT_TRUE(fetchTexels8(t.gs, &p, u.data(), v.data(), texels.data(), offsets.data()));
          for (int i = 0; i < 8; ++i) {
            const auto x = static_cast<u32>(wrapCoord(u[i], wms, p.tw, p.minu, p.maxu));
            const auto y = static_cast<u32>(wrapCoord(v[i], wmt, p.th, p.minv, p.maxv));
            ASSERT_EQ(texels[i], t.fetch(u[i], v[i]))
                << std::hex << "psm " << psm << std::dec << " wrap " << wms << wmt << " round " << round << " lane "
                << i << " u " << u[i] << " v " << v[i];
            ASSERT_EQ(offsets[i], expectedOffset(p, x, y))
                << std::hex << "psm " << psm << std::dec << " wrap " << wms << wmt << " round " << round << " lane "
                << i;
          }
        }
      }
    }
  }
}

// One group of eight random coordinates (over the whole i32 range) through
// fetchTexels8, lane by lane against the one-texel fetch and GsMemory's
// address rule.
void expectRandomGroupLikeOneTexelFetch(const GuardedTexture& t, std::mt19937& rng) {
  const GsPrimitive& p = t.prim;
  Lanes u, v;
  for (int i = 0; i < 8; ++i) {
    u[i] = randomCoordinate(rng);
    v[i] = randomCoordinate(rng);
  }
  Words8 texels, offsets;
  ASSERT_TRUE(fetchTexels8(t.gs, &p, u.data(), v.data(), texels.data(), offsets.data()));
  for (int i = 0; i < 8; ++i) {
    const auto x = static_cast<u32>(wrapCoord(u[i], p.wms, p.tw, p.minu, p.maxu));
    const auto y = static_cast<u32>(wrapCoord(v[i], p.wmt, p.th, p.minv, p.maxv));
    ASSERT_EQ(texels[i], t.fetch(u[i], v[i])) << "lane " << i << " u " << u[i] << " v " << v[i];
    ASSERT_EQ(offsets[i], expectedOffset(p, x, y)) << "lane " << i;
  }
}

// The fast form that setUpTexelFetch chooses for textures inside memory,
// lane by lane against the one-texel fetch and GsMemory's address rule:
// PSMCT32, PSMT8 and PSMT4 with REPEAT (and REGION_REPEAT, which keeps the
// general fetch), bases up to the end of memory and widths as the draw state
// decodes them, coordinates over the whole i32 range.
TEST(FetchTexels8, FastFormEqualsTheOneTexelFetch) {
  std::mt19937 rng(49);
  fillMemory(guardedGs(), 49);
  int fast = 0;
  for (u32 psm : {kPsmCt32, kPsmT8, kPsmT4}) {
    for (int round = 0; round < 300; ++round) {
      GuardedTexture t(psm, round % 2 ? rng() % kGsMemoryBlocks : kGsMemoryBlocks - 1 - rng() % 256, rng() % 64);
      GsPrimitive& p = t.prim;
      setRandomWrap(p, round % 5 == 0 ? wrap_mode::kRegionRepeat : wrap_mode::kRepeat, wrap_mode::kRepeat, rng);
      setUpTexelFetch(p);
      fast += (p.fetchLanesForm & ~GsDrawState::kWholePages) == psm;
      ASSERT_NO_FATAL_FAILURE(expectRandomGroupLikeOneTexelFetch(t, rng))
          << std::hex << "psm " << psm << " tbp " << p.tbp << std::dec << " tbw " << p.tbw << " round " << round;
    }
  }
  EXPECT_GT(fast, 300);  // most of them take the fast form
}

// The whole-pages form (textures of whole pages each way, a row of pages of
// none or a power of two) is chosen exactly where it serves and fetches, lane
// by lane, what the one-texel fetch does: REPEAT of every size and
// REGION_REPEAT masks with and without every in-page bit, widths of each
// kind, bases up to the end of memory, any coordinates.
TEST(FetchTexels8, WholePagesFormEqualsTheOneTexelFetch) {
  using namespace texel_address;
  std::mt19937 rng(53);
  fillMemory(guardedGs(), 53);
  const u32 widths[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 16, 32, 63};
  int whole = 0, plain = 0;
  const auto check = [&]<typename Shape>(Shape, u32 psm) {
    for (int round = 0; round < 480; ++round) {
      const u32 tbw = widths[round % std::size(widths)];
      GuardedTexture t(psm, round % 2 ? rng() % kGsMemoryBlocks : kGsMemoryBlocks - 1 - rng() % 256, tbw);
      GsPrimitive& p = t.prim;
      setRandomWrap(p, round % 3 == 0 ? wrap_mode::kRegionRepeat : wrap_mode::kRepeat, wrap_mode::kRepeat, rng);
      if (round % 3 == 0) {
        p.minu = rng() % 2 ? 0x3FFu >> (rng() % 4) : randomBound(rng);
        p.maxu = 0;
      }
      setUpTexelFetch(p);
      if ((p.fetchLanesForm & ~GsDrawState::kWholePages) != psm) continue;
      const u32 andU = p.wms == wrap_mode::kRepeat ? static_cast<u32>(p.tw - 1) : p.minu;
      const u32 andV = static_cast<u32>(p.th - 1);
      const u32 pages = Shape::pagesPerRow(tbw);
      const bool serves = (andU & ((1u << Shape::kWidthLog2) - 1)) == (1u << Shape::kWidthLog2) - 1 &&
                          (andV & ((1u << Shape::kHeightLog2) - 1)) == (1u << Shape::kHeightLog2) - 1 &&
                          (pages & (pages - 1)) == 0;
      ASSERT_EQ(p.fetchLanesForm, serves ? psm + GsDrawState::kWholePages : psm)
          << psm << " tw " << p.tw << " th " << p.th << " tbw " << tbw << " minu " << p.minu;
      whole += serves;
      plain += !serves;
      for (int group = 0; group < 4; ++group) {
        ASSERT_NO_FATAL_FAILURE(expectRandomGroupLikeOneTexelFetch(t, rng))
            << psm << " tbw " << tbw << " round " << round;
      }
    }
  };
  check(Shape32{}, kPsmCt32);
  check(Shape8{}, kPsmT8);
  check(Shape4{}, kPsmT4);
  EXPECT_GT(whole, 80);
  EXPECT_GT(plain, 80);
}

// A declined format writes neither array; a served one with null offsets
// writes the texels, the same as with offsets.
TEST(FetchTexels8, DeclinedFormatsWriteNothingNullOffsetsOnlyTexels) {
  fillMemory(guardedGs(), 3);
  const Lanes u{0, 1, 2, 3, 100, -5, 700, 1023}, v{9, 8, 7, 6, 5, 4, 3, 2};
  for (u32 psm : {kPsmCt16, kPsmCt16s, kPsmZ32, 0x3Fu}) {
    GuardedTexture t(psm, 0x80, 4);
    Words8 texels, offsets;
    texels.fill(kSentinel);
    offsets.fill(kSentinel);
    EXPECT_FALSE(fetchTexels8(t.gs, &t.prim, u.data(), v.data(), texels.data(), offsets.data())) << psm;
    EXPECT_EQ(std::count(texels.begin(), texels.end(), kSentinel), 8) << psm;
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), kSentinel), 8) << psm;
  }
  for (u32 psm : kServedFormats) {
    GuardedTexture t(psm, 0x80, 4);
    Words8 withOffsets, offsets;
    std::array<u32, 24> guarded;  // the texels in the middle, sentinels around
    guarded.fill(kSentinel);
    ASSERT_TRUE(fetchTexels8(t.gs, &t.prim, u.data(), v.data(), withOffsets.data(), offsets.data()));
    ASSERT_TRUE(fetchTexels8(t.gs, &t.prim, u.data(), v.data(), guarded.data() + 8, nullptr));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(guarded[8 + i], withOffsets[i]) << psm << " lane " << i;
      EXPECT_EQ(guarded[i], kSentinel);
      EXPECT_EQ(guarded[16 + i], kSentinel);
    }
  }
}

// The texel (u, v) of a texture in the last page of memory whose address,
// by the scalar rule, is `last`.
struct LastTexel {
  s32 u = -1, v = -1;
};
template <typename Address>
LastTexel findTexelAt(u32 last, u32 width, u32 height, Address address) {
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x)
      if (address(x, y) == last) return {static_cast<s32>(x), static_cast<s32>(y)};
  return {};
}

// The last byte of GS memory as a PSMT8 texel, and its last nibble (odd: the
// byte's high half) as a PSMT4 texel: each reads its own bits, never the
// spare word's, and its offset is the byte 0x3FFFFF.
TEST(FetchTexels8, LastByteAndNibbleOfMemory) {
  Gs& gs = guardedGs();
  clearMemory(gs);
  gs.memory.words()[kGsMemoryWords - 1] = 0xA5000000;  // last byte 0xA5: nibbles 5 (low) and A (high)
  gs.memory.words()[kGsMemoryWords] = 0xFFFFFFFF;      // the spare word
  const u32 lastPage = kGsMemoryBlocks - kPageBlocks;
  const struct {
    u32 psm;
    u32 lastUnit;
    u32 index;  // the CLUT entry the texel must read
  } cases[] = {{kPsmT8, kGsMemoryBytes - 1, 0xA5}, {kPsmT4, kGsMemoryBytes * 2 - 1, 0xA}};
  for (const auto& c : cases) {
    GuardedTexture t(c.psm, lastPage, 2);
    const LastTexel last = findTexelAt(c.lastUnit, 128, c.psm == kPsmT8 ? 64 : 128, [&](u32 x, u32 y) {
      return c.psm == kPsmT8 ? addr8(lastPage, 2, x, y) : addr4(lastPage, 2, x, y);
    });
    ASSERT_GE(last.u, 0) << c.psm;
    Lanes u, v;
    u.fill(last.u);
    v.fill(last.v);
    Words8 texels, offsets;
    ASSERT_TRUE(fetchTexels8(t.gs, &t.prim, u.data(), v.data(), texels.data(), offsets.data()));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(texels[i], colourEntry(c.index)) << c.psm;
      EXPECT_EQ(offsets[i], kGsMemoryBytes - 1) << c.psm;
    }
  }
  gs.memory.words()[kGsMemoryWords] = 0;
}

}  // namespace
