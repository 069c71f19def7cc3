// The primitive record built from a kicked primitive's drawing state: each
// feature bit from its own field, the blend selectors packed, the palette slot
// and the copied fields.
#include <gtest/gtest.h>

#include "gs/gpu/gpu_prim.h"

namespace {

// Each field is set to 1 on its own and must yield exactly its own flag. A field wired to the
// wrong bit, or to two bits, fails.
TEST(PrimRecord, EachFieldSetsItsOwnFlag) {
  const struct {
    u8 GsDrawState::*field;
    u32 flag;
  } cases[] = {
      {&GsDrawState::fb16, shader::F_FB16},     {&GsDrawState::fb24, shader::F_FB24},
      {&GsDrawState::ztest, shader::F_ZTEST},   {&GsDrawState::zwrite, shader::F_ZWRITE},
      {&GsDrawState::ate, shader::F_ATE},       {&GsDrawState::date, shader::F_DATE},
      {&GsDrawState::datm, shader::F_DATM},     {&GsDrawState::blend, shader::F_BLEND},
      {&GsDrawState::pabe, shader::F_PABE},     {&GsDrawState::fba, shader::F_FBA},
      {&GsDrawState::colclamp, shader::F_COLCLAMP}, {&GsDrawState::tme, shader::F_TME},
      {&GsDrawState::fst, shader::F_FST},       {&GsDrawState::tcc, shader::F_TCC},
      {&GsDrawState::aem, shader::F_AEM},       {&GsDrawState::fge, shader::F_FGE},
      {&GsDrawState::linear, shader::F_LINEAR},
  };
  // A default-constructed state sets no flags at all.
  EXPECT_EQ(primStateOf(GsDrawState{}).flags, 0u);
  u32 all = 0;
  for (const auto& c : cases) {
    GsDrawState d;
    d.*c.field = 1;
    EXPECT_EQ(primStateOf(d).flags, c.flag) << c.flag;
    all |= c.flag;
  }
  // Bits 0 to 15 and 18; the expansion's own bits stay clear.
  EXPECT_EQ(all, 0x4FFFFu);
  GsDrawState iipOnly;
  iipOnly.iip = 1;  // Gouraud shading is the expansion's to decide
  // `constFill` and `texFeedback` are likewise left out of the flags.
  iipOnly.constFill = 1;
  iipOnly.texFeedback = 1;
  EXPECT_EQ(primStateOf(iipOnly).flags, 0u);
}

// A sits in bits 0–1, B in 2–3, C in 4–5 and D in 6–7. For example, {0, 1, 2, 1} gives 1 << 2 | 2
// << 4 | 1 << 6 = 0x04 + 0x20 + 0x40 = 0x64.
TEST(PrimRecord, BlendSelectorsPackTwoBitsEach) {
  const struct {
    u32 a, b, c, d, packed;
  } cases[] = {
      {0, 0, 0, 0, 0x00}, {1, 0, 0, 0, 0x01}, {0, 2, 0, 0, 0x08}, {0, 0, 1, 0, 0x10},
      {0, 0, 0, 2, 0x80}, {0, 1, 2, 1, 0x64}, {2, 2, 2, 2, 0xAA}, {3, 3, 3, 3, 0xFF},
  };
  for (const auto& c : cases) {
    GsDrawState d;
    d.blendA = c.a;
    d.blendB = c.b;
    d.blendC = c.c;
    d.blendD = c.d;
    EXPECT_EQ(primStateOf(d).blendSel, c.packed) << c.a << c.b << c.c << c.d;
  }
}

// Nearly every field gets a value the others lack, so most fields copied into the wrong member
// show up. `clutSerial` 4095 must come through unchanged as `clutSlot`.
TEST(PrimRecord, FieldsCopiedAndPaletteSlotFromClutSerial) {
  GsDrawState d;
  d.fbp = 0x1A0;
  d.fbw = 10;
  d.fpsm = kPsmCt16s;
  d.fbmsk = 0xFF00FF00;
  d.zbp = 0x2C0;
  d.zpsm = kPsmZ24;
  d.zmax = 0xFFFFFF;
  d.ztst = 3;
  d.atst = 6;
  d.afail = 2;
  d.aref = 0x7F;
  d.fix = 0x80;
  d.tbp = 0x3000;
  d.tbw = 4;
  d.tpsm = kPsmT4hh;
  d.tfx = 2;
  d.wms = 3;
  d.wmt = 2;
  d.minu = 0x3F0;
  d.maxu = 5;
  d.minv = 7;
  d.maxv = 900;
  d.ta0 = 0x12;
  d.ta1 = 0xF0;
  d.csa = 0x1F0;
  d.tw = 256;
  d.th = 64;
  d.fogR = 1;
  d.fogG = 2;
  d.fogB = 255;
  d.sx0 = 3;
  d.sx1 = 639;
  d.sy0 = 4;
  d.sy1 = 447;
  d.clutSerial = 4095;
  const PrimState s = primStateOf(d);
  // The fields with other types are converted to `u32` so both lists compare as one type. The two
  // lists must stay in the same order.
  const u32 got[] = {s.fbp,  s.fbw,  s.fpsm, s.fbmsk, s.zbp,  s.zpsm, s.zmax, s.ztst, s.atst, s.afail,
                     u32(s.aref), u32(s.fix), s.tbp, s.tbw, s.tpsm, s.tfx, s.wms, s.wmt, s.minu, s.maxu,
                     s.minv, s.maxv, s.ta0, s.ta1, s.csa, u32(s.tw), u32(s.th), u32(s.fogR), u32(s.fogG),
                     u32(s.fogB), u32(s.sx0), u32(s.sx1), u32(s.sy0), u32(s.sy1), s.clutSlot};
  const u32 want[] = {0x1A0, 10, kPsmCt16s, 0xFF00FF00, 0x2C0, kPsmZ24, 0xFFFFFF, 3, 6, 2, 0x7F, 0x80, 0x3000, 4,
                      kPsmT4hh, 2, 3, 2, 0x3F0, 5, 7, 900, 0x12, 0xF0, 0x1F0, 256, 64, 1, 2, 255, 3, 639, 4, 447,
                      4095};
  // Adding a field to only one list stops the build instead of shifting every later comparison.
  static_assert(std::size(got) == std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
  // What the expansion sets starts at 0.
  EXPECT_EQ(s.flat, 0u);
  EXPECT_EQ(s.zConst, 0u);
  EXPECT_EQ(s.fx0, 0.0f);
  EXPECT_EQ(s.fy0, 0.0f);
}

}  // namespace
