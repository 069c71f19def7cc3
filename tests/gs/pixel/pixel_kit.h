#pragma once
// Draw states for the pixel pipeline's tests, made as a kick makes them: from
// register values through decodeDrawState, so that every invariant of a kick
// holds (zwrite only with ZTE, DATE cleared for PSMCT24, zmax, fb16,
// constFill, fbZOverlap). And a GS with frame and depth buffers to draw into.
#include <memory>

#include "gs/gs.h"
#include "gs/gs_draw_state.h"

namespace testing_support {

// PRIM attribute bits.
inline constexpr u64 kPrimIip = 1 << 3;
inline constexpr u64 kPrimTme = 1 << 4;
inline constexpr u64 kPrimFge = 1 << 5;
inline constexpr u64 kPrimAbe = 1 << 6;
inline constexpr u64 kPrimFst = 1 << 8;

struct FrameFields {
  u32 fbp = 0;  // pages
  u32 fbw = 1;
  u32 psm = kPsmCt32;
  u32 fbmsk = 0;
  u64 bits() const { return fbp | u64{fbw} << 16 | u64{psm} << 24 | u64{fbmsk} << 32; }
};

struct ZbufFields {
  u32 zbp = 256;        // pages: half-way up the memory
  u32 psm = kPsmZ32;    // the whole mode; its low 4 bits go into the register
  u32 zmsk = 0;
  u64 bits() const { return zbp | u64{psm & 0xF} << 24 | u64{zmsk} << 32; }
};

// The TEST register's type (inside a test body `Test` is the test's base).
using GsTest = ::Test;

struct TestFields {
  u32 ate = 0, atst = 0, aref = 0, afail = 0, date = 0, datm = 0, zte = 0, ztst = 0;
  u64 bits() const {
    return ate | atst << 1 | aref << 4 | afail << 12 | date << 14 | datm << 15 | zte << 16 | ztst << 17;
  }
};

struct AlphaFields {
  u32 a = 0, b = 0, c = 0, d = 0, fix = 0;
  u64 bits() const { return a | b << 2 | c << 4 | d << 6 | u64{fix} << 32; }
};

// The registers a kick reads, set field by field.
struct DrawRegisters {
  u64 prim = 0;
  FrameFields frame;
  ZbufFields zbuf;
  TestFields test;
  AlphaFields alpha;
  u32 fba = 0;
  u32 colclamp = 0;
  u32 pabe = 0;
  u32 fogR = 0, fogG = 0, fogB = 0;
  u64 tex0 = 0;   // TEX0 as written
  u64 clamp = 0;  // CLAMP as written
  u64 texa = 0;   // TEXA as written
  u64 scissor = u64{2047} << 16 | u64{2047} << 48;  // SCISSOR as written: the whole area

  // The record a kick makes of these registers, its functions those of the
  // program's tables.
  GsPrimitive primitive() const {
    GsContext context;
    context.frame.bits = frame.bits();
    context.zbuf.bits = zbuf.bits();
    context.test.bits = test.bits();
    context.alpha.bits = alpha.bits();
    context.fba = fba;
    context.scissor.bits = scissor;
    context.tex0.bits = tex0;
    context.clamp.bits = clamp;
    GsGeneralRegisters general;
    general.texa.bits = texa;
    general.colclamp = colclamp;
    general.pabe = pabe;
    general.fogcol = fogR | fogG << 8 | fogB << 16;
    GsPrimitive p;
    static_cast<GsDrawState&>(p) = decodeDrawState(PrimAttributes{prim}, context, general, false);
    return p;
  }
};

// r with one change, for tables of cases.
template <typename Change>
DrawRegisters with(DrawRegisters r, Change change) {
  change(r);
  return r;
}

inline u32 rgba(u32 r, u32 g, u32 b, u32 a) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | a << 24; }

// A GS to draw single pixels into, the way the point rasteriser calls the
// pipeline (makeRowAddress of the row, then the record's pixel function).
struct PixelGs {
  std::unique_ptr<Gs> gs = std::make_unique<Gs>();

  u32* words() { return gs->memory.words(); }
  void draw(const GsPrimitive& p, int x, int y, const PixelValues& v) { gs->drawPoint(p, x, y, v); }
  // A pixel of colour c (R bits 0-7 ... A 24-31), depth z and fog coefficient f.
  void draw(const GsPrimitive& p, int x, int y, u32 c, u32 z = 0, u8 f = 255) {
    PixelValues v;
    v.z = z;
    v.R = static_cast<int>(c & 0xFF);
    v.G = static_cast<int>((c >> 8) & 0xFF);
    v.B = static_cast<int>((c >> 16) & 0xFF);
    v.A = static_cast<int>(c >> 24);
    v.fog = f;
    draw(p, x, y, v);
  }
  // The whole 32-bit word of frame pixel (x, y) (also of a PSMCT24 frame) and
  // the word or halfword of its depth, found by GsMemory's own address rule.
  u32 frameWord(const GsPrimitive& p, int x, int y) const {
    return gs->memory.read(kPsmCt32, static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), x, y);
  }
  void setFrameWord(const GsPrimitive& p, int x, int y, u32 w) {
    gs->memory.write(kPsmCt32, static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), x, y, w);
  }
  // The raw frame element of pixel (x, y): the halfword of a 16-bit frame,
  // else the whole word (of a PSMCT24 frame too).
  u32 frameElement(const GsPrimitive& p, int x, int y) const {
    return gs->memory.read(p.fb16 ? p.fpsm : kPsmCt32, static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), x, y);
  }
  void setFrameElement(const GsPrimitive& p, int x, int y, u32 value) {
    gs->memory.write(p.fb16 ? p.fpsm : kPsmCt32, static_cast<u16>(p.fbp), static_cast<u16>(p.fbw), x, y, value);
  }
  // The raw depth element: PSMZ24 as its whole word.
  u32 depthElement(const GsPrimitive& p, int x, int y) const {
    return gs->memory.read(rawDepthPsm(p.zpsm), static_cast<u16>(p.zbp), static_cast<u16>(p.fbw), x, y);
  }
  void setDepthElement(const GsPrimitive& p, int x, int y, u32 z) {
    gs->memory.write(rawDepthPsm(p.zpsm), static_cast<u16>(p.zbp), static_cast<u16>(p.fbw), x, y, z);
  }
  static u32 rawDepthPsm(u32 zpsm) { return zpsm == kPsmZ24 || !isKnownPsm(zpsm) ? kPsmZ32 : zpsm; }
};

}  // namespace testing_support
