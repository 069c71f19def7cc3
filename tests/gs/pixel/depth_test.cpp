// The depth stage: each depth format under each ZTST with and without ZMSK,
// the limit to the format, the unsigned compare and the halfword stores.
#include <gtest/gtest.h>

#include "pixel_kit.h"

namespace {

using namespace testing_support;

constexpr int kX = 21, kY = 9;
constexpr u32 kColour = 0x55667788;

struct Format {
  u32 zpsm;
  u32 stored;  // the raw element the test starts from: its depth is 0x1000
  u32 kept;    // the bits of the element a write keeps
};
// 0x35 is no defined mode: a word, as PSMZ32, limited to 0xFFFF.
constexpr Format kFormats[] = {
    {kPsmZ32, 0x1000, 0}, {kPsmZ24, 0xAB001000, 0xFF000000}, {kPsmZ16, 0x1000, 0}, {kPsmZ16s, 0x1000, 0},
    {0x35, 0x1000, 0},
};

struct Drawn {
  u32 frame, depth;
  u64 counted;
};

Drawn drawOver(PixelGs& fixture, const GsPrimitive& p, u32 stored, u32 z) {
  fixture.setFrameWord(p, kX, kY, 0);
  fixture.setDepthElement(p, kX, kY, stored);
  const u64 before = pixelsWritten;
  fixture.draw(p, kX, kY, kColour, z);
  return {fixture.frameWord(p, kX, kY), fixture.depthElement(p, kX, kY), pixelsWritten - before};
}

TEST(Depth, FormatsByTestAndMask) {
  struct Ztst {
    u32 ztst;
    bool below, equal, above;  // passes with a depth below, equal to, above the stored one
  };
  const Ztst tests[] = {
      {GsTest::kZtstNever, false, false, false},
      {GsTest::kZtstAlways, true, true, true},
      {GsTest::kZtstGequal, false, true, true},
      {GsTest::kZtstGreater, false, false, true},
  };
  PixelGs fixture;
  for (const Format& f : kFormats) {
    for (const Ztst& t : tests) {
      for (u32 zmsk = 0; zmsk < 2; ++zmsk) {
        DrawRegisters regs;
        regs.zbuf = {.psm = f.zpsm, .zmsk = zmsk};
        regs.test = {.zte = 1, .ztst = t.ztst};
        const GsPrimitive p = regs.primitive();
        const bool pass[] = {t.below, t.equal, t.above};
        for (u32 i = 0; i < 3; ++i) {
          const u32 z = 0xFFF + i;
          const Drawn d = drawOver(fixture, p, f.stored, z);
          const bool writes = pass[i] && !zmsk;
          EXPECT_EQ(d.frame, pass[i] ? kColour : 0) << std::hex << f.zpsm << " ztst " << t.ztst << " z " << z;
          EXPECT_EQ(d.counted, pass[i] ? 1u : 0u) << std::hex << f.zpsm << " ztst " << t.ztst << " z " << z;
          EXPECT_EQ(d.depth, writes ? (f.stored & f.kept) | z : f.stored)
              << std::hex << f.zpsm << " ztst " << t.ztst << " zmsk " << zmsk << " z " << z;
        }
      }
    }
  }
}

// A depth beyond the format is compared and stored as the format's largest.
TEST(Depth, ValueIsLimitedToTheFormat) {
  struct Row {
    u32 zpsm, z, stored;
  };
  const Row rows[] = {
      {kPsmZ32, 0xFFFFFFFF, 0xFFFFFFFF},  // no 0xFFFFFF00 limit for single pixels
      {kPsmZ24, 0x12345678, 0xABFFFFFF},
      {kPsmZ16, 0x10000, 0xFFFF},
      {kPsmZ16s, 0x12345678, 0xFFFF},
      {0x35, 0x12345678, 0xFFFF},
  };
  PixelGs fixture;
  for (const Row& row : rows) {
    DrawRegisters regs;
    regs.zbuf.psm = row.zpsm;
    regs.test = {.zte = 1, .ztst = GsTest::kZtstGequal};
    const GsPrimitive p = regs.primitive();
    // The stored depth is the format's largest: only the limited value passes
    // GEQUAL over it.
    const u32 top = row.zpsm == kPsmZ24 ? 0xABFFFFFF : row.stored;
    const Drawn d = drawOver(fixture, p, top, row.z);
    EXPECT_EQ(d.counted, 1u) << std::hex << row.zpsm;
    EXPECT_EQ(d.depth, row.stored) << std::hex << row.zpsm;
  }
}

TEST(Depth, CompareIsUnsigned) {
  PixelGs fixture;
  DrawRegisters regs;
  regs.test = {.zte = 1, .ztst = GsTest::kZtstGreater};
  const GsPrimitive p = regs.primitive();
  EXPECT_EQ(drawOver(fixture, p, 0x7FFFFFFF, 0x80000000).depth, 0x80000000u);
  EXPECT_EQ(drawOver(fixture, p, 0x80000000, 0x7FFFFFFF).counted, 0u);
}

// A 16-bit depth store changes its own half of the word and nothing else.
TEST(Depth, HalfwordStoresTouchOnlyTheirHalf) {
  for (u32 zpsm : {kPsmZ16, kPsmZ16s}) {
    PixelGs fixture;
    DrawRegisters regs;
    regs.zbuf.psm = zpsm;
    regs.test = {.zte = 1, .ztst = GsTest::kZtstAlways};
    const GsPrimitive p = regs.primitive();
    const PsmLayout layout = psmLayout(zpsm);
    bool seen[2] = {false, false};
    for (int x = 0; x < 16; ++x) {
      const u32 h = pixelAddress(layout, static_cast<u16>(p.zbp), static_cast<u16>(p.fbw), static_cast<u32>(x), kY);
      u32& word = fixture.words()[h >> 1];
      word = 0xAAAA5555;
      fixture.draw(p, x, kY, kColour, 0x1234);
      EXPECT_EQ(word, h & 1 ? 0x12345555u : 0xAAAA1234u) << std::hex << zpsm << " x " << x;
      seen[h & 1] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
  }
}

}  // namespace
