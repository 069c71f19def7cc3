#include "gs/gs_clut.h"

#include <gtest/gtest.h>

#include "gs/gs.h"

#include <memory>
#include <vector>

namespace {

constexpr u32 kCld0 = 0, kCld1 = 1, kCld2 = 2, kCld3 = 3, kCld4 = 4, kCld5 = 5, kCld6 = 6, kCld7 = 7;

u64 tex0(u32 psm, u32 cbp, u32 cpsm, u32 csm, u32 csa, u32 cld) {
  return u64{psm} << 20 | u64{cbp} << 37 | u64{cpsm} << 51 | u64{csm} << 55 | u64{csa} << 56 | u64{cld} << 61;
}
u64 texclut(u32 cbw, u32 cou, u32 cov) { return u64{cbw} | u64{cou} << 6 | u64{cov} << 12; }
u64 texa(u32 ta0, u32 aem, u32 ta1) { return u64{ta0} | u64{aem} << 15 | u64{ta1} << 32; }

// Colour i of a palette as stored in memory.
u32 colour32(u32 i, u32 salt) { return (i * 0x01030507u + salt * 0x10204080u) | 0x01000000u; }
u32 colour16(u32 i, u32 salt) { return (i * 0x0107u + salt * 0x1111u) & 0xFFFF; }

// Where CSM1 keeps colour i of a 256-colour palette: the 16 x 16 rectangle holds
// the colours in rows of 16, except that in every group of 32 the colours 8-15
// and 16-23 exchange places.
std::pair<int, int> csm1Pixel256(u32 i) {
  const u32 group = i & ~31u;
  u32 within = i & 31;
  if (within >= 8 && within < 16) within += 8;
  else if (within >= 16 && within < 24) within -= 8;
  const u32 place = group + within;
  return {static_cast<int>(place % 16), static_cast<int>(place / 16)};
}

// A CLUT unit on a Gs with nothing drawn: every load runs at once.
struct Machine {
  std::unique_ptr<Gs> gs = std::make_unique<Gs>();
  GsMemory* memory = &gs->memory;
  GsClut clut{*gs};

  bool load(u64 t0, u64 tc = 0, u64 ta = texa(0x80, 0, 0x80)) { return clut.load(Tex0{t0}, TexClut{tc}, Texa{ta}); }
  const ClutTable& table() const { return *clut.current(); }
};

}  // namespace

// CLD decides whether a TEX0 write loads, with the remembered CBP of modes 2-5.
TEST(GsClut, LoadControlTable) {
  const u32 a = 0x100;
  const u32 b = 0x200;
  const struct {
    const char* what;
    std::vector<std::pair<u32, u32>> writes;  // (CLD, CBP) in order
    std::vector<bool> loads;
    u32 cbp0, cbp1;
  } cases[] = {
      {"0 never loads", {{kCld0, a}, {kCld0, b}}, {false, false}, GsClut::kNoCbp, GsClut::kNoCbp},
      {"1 always loads", {{kCld1, a}, {kCld1, a}}, {true, true}, GsClut::kNoCbp, GsClut::kNoCbp},
      {"2 loads every time and sets cbp0", {{kCld2, a}, {kCld2, a}}, {true, true}, a, GsClut::kNoCbp},
      {"3 loads every time and sets cbp1", {{kCld3, b}, {kCld3, b}}, {true, true}, GsClut::kNoCbp, b},
      {"4 with the same CBP twice loads once", {{kCld4, a}, {kCld4, a}}, {true, false}, a, GsClut::kNoCbp},
      {"4 with a new CBP loads again", {{kCld4, a}, {kCld4, b}}, {true, true}, b, GsClut::kNoCbp},
      {"4 after 2 with the same CBP skips", {{kCld2, a}, {kCld4, a}}, {true, false}, a, GsClut::kNoCbp},
      {"5 compares cbp1, not cbp0", {{kCld2, a}, {kCld5, a}, {kCld5, a}}, {true, true, false}, a, a},
      {"6 and 7 load nothing", {{kCld6, a}, {kCld7, a}}, {false, false}, GsClut::kNoCbp, GsClut::kNoCbp},
  };
  for (const auto& c : cases) {
    Machine m;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const auto before = m.clut.current();
      const bool loaded = m.load(tex0(kPsmT8, c.writes[i].second, 0, 0, 0, c.writes[i].first));
      EXPECT_EQ(loaded, c.loads[i]) << c.what << " write " << i;
      EXPECT_EQ(m.clut.current() != before, c.loads[i]) << c.what << " write " << i;
    }
    EXPECT_EQ(m.clut.cbp0(), c.cbp0) << c.what;
    EXPECT_EQ(m.clut.cbp1(), c.cbp1) << c.what;
  }
}

TEST(GsClut, TexturesWithoutAPaletteUpdateCbpButLoadNothing) {
  for (u32 psm : {kPsmCt32, kPsmCt16, kPsmZ32}) {
    Machine m;
    const auto before = m.clut.current();
    EXPECT_FALSE(m.load(tex0(psm, 0x123, 0, 0, 0, kCld2)));
    EXPECT_EQ(m.clut.cbp0(), 0x123u);
    EXPECT_EQ(m.clut.current(), before);
  }
  for (u32 psm : {kPsmT8, kPsmT8h, kPsmT4, kPsmT4hl, kPsmT4hh}) {
    Machine m;
    EXPECT_TRUE(m.load(tex0(psm, 0x123, 0, 0, 0, kCld1))) << psm;
  }
}

TEST(GsClut, Csm1LoadsA256ColourPaletteInItsSwizzledOrder) {
  Machine m;
  const u16 cbp = 0x300;
  for (u32 i = 0; i < 256; ++i) {
    const auto [x, y] = csm1Pixel256(i);
    m.memory->write(kPsmCt32, cbp, 1, x, y, colour32(i, 1));
  }
  ASSERT_TRUE(m.load(tex0(kPsmT8, cbp, 0, 0, 0, kCld1)));
  for (u32 i = 0; i < 256; ++i) EXPECT_EQ(m.table()[i], colour32(i, 1)) << i;
}

TEST(GsClut, SixteenColourLoadsFillTheEntriesCsaSelects) {
  Machine m;
  const u16 first = 0x300;
  const u16 second = 0x340;
  for (u32 i = 0; i < 256; ++i) {
    const auto [x, y] = csm1Pixel256(i);
    m.memory->write(kPsmCt32, first, 1, x, y, colour32(i, 1));
  }
  for (u32 i = 0; i < 16; ++i) m.memory->write(kPsmCt32, second, 1, static_cast<int>(i % 8), static_cast<int>(i / 8), colour32(i, 2));
  ASSERT_TRUE(m.load(tex0(kPsmT8, first, 0, 0, 0, kCld1)));
  const auto earlier = m.clut.current();
  ASSERT_TRUE(m.load(tex0(kPsmT4, second, 0, 0, 3, kCld1)));  // CSA 3: entries 48-63
  for (u32 i = 0; i < 256; ++i) {
    const u32 expected = i >= 48 && i < 64 ? colour32(i - 48, 2) : colour32(i, 1);
    EXPECT_EQ(m.table()[i], expected) << i;
  }
  // The earlier table is untouched: primitives drawn with it keep their colours.
  for (u32 i = 0; i < 256; ++i) EXPECT_EQ((*earlier)[i], colour32(i, 1)) << i;
}

TEST(GsClut, CsaWrapsWithinTheTable) {
  Machine m;
  for (u32 i = 0; i < 16; ++i) m.memory->write(kPsmCt16, 0x40, 1, static_cast<int>(i % 8), static_cast<int>(i / 8), 0x8000 | i);
  ASSERT_TRUE(m.load(tex0(kPsmT4, 0x40, kPsmCt16, 0, 31, kCld1), 0, texa(0, 0, 0xFF)));  // 31 x 16 = 496
  EXPECT_EQ(m.table()[240], 0xFF000000u);  // colour 0
  EXPECT_EQ(m.table()[241], 0xFF000008u);  // colour 1: red 1 << 3
  EXPECT_EQ(m.table()[0], 0u);
}

TEST(GsClut, Csm2ReadsOneRowAtCouAndCov) {
  Machine m;
  const u16 cbp = 0x500;
  const u16 cbw = 4;
  const u32 cou = 5;
  const u32 cov = 37;
  for (u32 i = 0; i < 256; ++i) {
    m.memory->write(kPsmCt16s, cbp, cbw, static_cast<int>(cou * 16 + i), static_cast<int>(cov), colour16(i, 3));
  }
  ASSERT_TRUE(m.load(tex0(kPsmT8, cbp, kPsmCt16s, 1, 0, kCld1), texclut(cbw, cou, cov), texa(0x11, 0, 0x22)));
  for (u32 i = 0; i < 256; ++i) EXPECT_EQ(m.table()[i], expandClutColour16(colour16(i, 3), Texa{texa(0x11, 0, 0x22)}));
  // A 16-colour palette from the same row goes to entries CSA x 16 on.
  Machine n;
  for (u32 i = 0; i < 16; ++i) n.memory->write(kPsmCt32, cbp, cbw, static_cast<int>(cou * 16 + i), static_cast<int>(cov), colour32(i, 4));
  ASSERT_TRUE(n.load(tex0(kPsmT4, cbp, 0, 1, 2, kCld1), texclut(cbw, cou, cov)));
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(n.table()[32 + i], colour32(i, 4));
  EXPECT_EQ(n.table()[31], 0u);
  EXPECT_EQ(n.table()[48], 0u);
}

// 16-bit palette colours: 5-bit channels shifted up by 3; bit 15 selects TA1,
// otherwise TA0, and with AEM a colour of all zero bits is transparent.
TEST(GsClut, SixteenBitColoursExpandWithTexa) {
  const u32 ta0 = 0x40;
  const u32 ta1 = 0xC0;
  const struct {
    u32 colour;
    u32 aem;
    u32 expected;
  } cases[] = {
      {0x0000, 0, ta0 << 24},
      {0x0000, 1, 0},                       // black without bit 15 is transparent under AEM
      {0x8000, 0, ta1 << 24},
      {0x8000, 1, ta1 << 24},               // the colour's own alpha bit wins: TA1
      {0x0001, 1, ta0 << 24 | 0x08},        // not black
      {0x7FFF, 1, ta0 << 24 | 0xF8F8F8},
      {0xFFFF, 0, ta1 << 24 | 0xF8F8F8},
      {0x7C00, 0, ta0 << 24 | 0xF80000},    // blue in bits 10-14
      {0x03E0, 0, ta0 << 24 | 0x00F800},    // green in bits 5-9
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandClutColour16(c.colour, Texa{texa(ta0, c.aem, ta1)}), c.expected) << std::hex << c.colour << " aem " << c.aem;
  }
  // The same through a load, where TEXA comes from the registers at the load.
  Machine m;
  m.memory->write(kPsmCt16, 0x80, 1, 0, 0, 0x0000);
  m.memory->write(kPsmCt16, 0x80, 1, 1, 0, 0x8000);
  ASSERT_TRUE(m.load(tex0(kPsmT4, 0x80, kPsmCt16, 0, 0, kCld1), 0, texa(ta0, 1, ta1)));
  EXPECT_EQ(m.table()[0], 0u);
  EXPECT_EQ(m.table()[1], ta1 << 24);
}

TEST(GsClut, ClutFormatFromCpsm) {
  EXPECT_EQ(clutStorageMode(0x0), kPsmCt32);
  EXPECT_EQ(clutStorageMode(0xA), kPsmCt16s);
  EXPECT_EQ(clutStorageMode(0x2), kPsmCt16);
  EXPECT_EQ(clutStorageMode(0x1), kPsmCt16);
  EXPECT_EQ(clutStorageMode(0xF), kPsmCt16);
}

TEST(GsClut, ReadRangesCoverTheLoadedPixels) {
  const ClutLoad csm1Full = ClutLoad::decode(Tex0{tex0(kPsmT8, 0x100, 0, 0, 0, kCld1)}, TexClut{}, Texa{});
  EXPECT_EQ(clutReadRange(csm1Full), makeBlockRange(0x100, 0x100 + 4));  // 16 x 16 of PSMCT32: blocks 0-3
  const ClutLoad csm1Half = ClutLoad::decode(Tex0{tex0(kPsmT4, 0x100, 0, 0, 0, kCld1)}, TexClut{}, Texa{});
  EXPECT_EQ(clutReadRange(csm1Half), makeBlockRange(0x100, 0x101));
  const ClutLoad csm2 = ClutLoad::decode(Tex0{tex0(kPsmT8, 0x100, kPsmCt16, 1, 0, kCld1)}, TexClut{texclut(4, 0, 0)}, Texa{});
  EXPECT_EQ(clutReadRange(csm2), blockRange(kPsmCt16, 0x100, 4, 0, 0, 256, 1));
}
