#pragma once
// GS registers that the primitive kick decodes into the draw state: the
// attribute bits of PRIM and PRMODE and the registers of a drawing context.
#include "gs/gs_registers.h"

// PRIM (0x00) and PRMODE (0x1B): PRMODECONT.AC picks which of the two gives
// the attributes; the primitive type always comes from PRIM.
struct PrimAttributes {
  u64 bits = 0;
  u32 type() const { return gsField(bits, 0, 3); }
  u32 iip() const { return gsField(bits, 3, 1); }  // Gouraud shading
  u32 tme() const { return gsField(bits, 4, 1); }  // texture mapping
  u32 fge() const { return gsField(bits, 5, 1); }  // fog
  u32 abe() const { return gsField(bits, 6, 1); }  // alpha blending
  u32 fst() const { return gsField(bits, 8, 1); }  // UV (texel) coordinates rather than STQ
  u32 ctxt() const { return gsField(bits, 9, 1); } // drawing context 1 or 2
};

// FRAME_1/2 (0x4C, 0x4D).
struct Frame {
  u64 bits = 0;
  u32 fbp() const { return gsField(bits, 0, 9); }  // pages
  u32 fbw() const { return gsField(bits, 16, 6); }
  u32 psm() const { return gsField(bits, 24, 6); }
  u32 fbmsk() const { return gsField(bits, 32, 32); }
};

// ZBUF_1/2 (0x4E, 0x4F).
struct Zbuf {
  u64 bits = 0;
  u32 zbp() const { return gsField(bits, 0, 9); }  // pages
  u32 psm() const { return gsField(bits, 24, 4); }  // low bits of the PSMZ mode
  u32 zmsk() const { return gsField(bits, 32, 1); } // depth is not written
};

// TEST_1/2 (0x47, 0x48).
struct Test {
  u64 bits = 0;
  // ATST: how the source alpha compares with AREF for the pixel to pass.
  static constexpr u32 kAtstNever = 0;
  static constexpr u32 kAtstAlways = 1;
  static constexpr u32 kAtstLess = 2;
  static constexpr u32 kAtstLequal = 3;
  static constexpr u32 kAtstEqual = 4;
  static constexpr u32 kAtstGequal = 5;
  static constexpr u32 kAtstGreater = 6;
  static constexpr u32 kAtstNotequal = 7;
  // AFAIL: what a pixel that fails the alpha test still writes.
  static constexpr u32 kAfailKeep = 0;     // nothing
  static constexpr u32 kAfailFbOnly = 1;   // the colour, not the depth
  static constexpr u32 kAfailZbOnly = 2;   // the depth, not the colour
  static constexpr u32 kAfailRgbOnly = 3;  // R, G, B over the old alpha, not the depth
  // ZTST: how the pixel's depth compares with the stored one.
  static constexpr u32 kZtstNever = 0;
  static constexpr u32 kZtstAlways = 1;
  static constexpr u32 kZtstGequal = 2;
  static constexpr u32 kZtstGreater = 3;
  u32 ate() const { return gsField(bits, 0, 1); }
  u32 atst() const { return gsField(bits, 1, 3); }
  u32 aref() const { return gsField(bits, 4, 8); }
  u32 afail() const { return gsField(bits, 12, 2); }
  u32 date() const { return gsField(bits, 14, 1); }
  u32 datm() const { return gsField(bits, 15, 1); }
  u32 zte() const { return gsField(bits, 16, 1); }
  u32 ztst() const { return gsField(bits, 17, 2); }
};

// ALPHA_1/2 (0x42, 0x43): blend (A - B) x C + D.
struct Alpha {
  u64 bits = 0;
  // A, B and D: a channel of the source, of the destination, or 0 (3 as 2).
  static constexpr u32 kCs = 0;
  static constexpr u32 kCd = 1;
  static constexpr u32 kZero = 2;
  // C: the source alpha, the destination alpha, or FIX (3 as 2).
  static constexpr u32 kAs = 0;
  static constexpr u32 kAd = 1;
  static constexpr u32 kFix = 2;
  u32 a() const { return gsField(bits, 0, 2); }
  u32 b() const { return gsField(bits, 2, 2); }
  u32 c() const { return gsField(bits, 4, 2); }
  u32 d() const { return gsField(bits, 6, 2); }
  u32 fix() const { return gsField(bits, 32, 8); }
};

// CLAMP_1/2 (0x08, 0x09).
struct Clamp {
  u64 bits = 0;
  u32 wms() const { return gsField(bits, 0, 2); }
  u32 wmt() const { return gsField(bits, 2, 2); }
  u32 minu() const { return gsField(bits, 4, 10); }
  u32 maxu() const { return gsField(bits, 14, 10); }
  u32 minv() const { return gsField(bits, 24, 10); }
  u32 maxv() const { return gsField(bits, 34, 10); }
};

// TEX1_1/2 (0x14, 0x15): the filters.
struct Tex1 {
  u64 bits = 0;
  static constexpr u32 kMinLinear = 1;
  u32 mmag() const { return gsField(bits, 5, 1); }  // magnification is linear
  u32 mmin() const { return gsField(bits, 6, 3); }  // minification filter
};

// SCISSOR_1/2 (0x40, 0x41): inclusive pixel rectangle.
struct Scissor {
  u64 bits = 0;
  u32 sx0() const { return gsField(bits, 0, 11); }
  u32 sx1() const { return gsField(bits, 16, 11); }
  u32 sy0() const { return gsField(bits, 32, 11); }
  u32 sy1() const { return gsField(bits, 48, 11); }
};

// XYOFFSET_1/2 (0x18, 0x19): window offset in 12.4.
struct XyOffset {
  u64 bits = 0;
  u32 ofx() const { return gsField(bits, 0, 16); }
  u32 ofy() const { return gsField(bits, 32, 16); }
};

// The registers of one drawing context.
struct GsContext {
  Tex0 tex0;
  Tex1 tex1;
  Clamp clamp;
  XyOffset xyoffset;
  u64 miptbp1 = 0;
  u64 miptbp2 = 0;
  Scissor scissor;
  Alpha alpha;
  Test test;
  u64 fba = 0;
  Frame frame;
  Zbuf zbuf;
};

// The general registers.
struct GsGeneralRegisters {
  PrimAttributes prim;
  PrimAttributes prmode;
  u64 prmodecont = 1;  // AC (bit 0): PRIM gives the attributes, else PRMODE
  u64 rgbaq = 0;       // R, G, B, A bytes, Q (float) in bits 32-63
  u64 st = 0;          // S, T floats
  u64 uv = 0;
  u64 fog = 0;  // bits 56-63
  TexClut texclut;
  u64 scanmsk = 0;
  Texa texa;
  u64 fogcol = 0;
  u64 dimx = 0;
  u64 dthe = 0;
  u64 colclamp = 1;
  u64 pabe = 0;
  BitBltBuf bitbltbuf;
  TrxPos trxpos;
  TrxReg trxreg;
  TrxDir trxdir;

  // The register whose attribute bits the next primitive uses.
  PrimAttributes attributes() const { return (prmodecont & 1) ? prim : prmode; }
};

// GS register numbers (the A+D address).
namespace gs_reg {
enum : u32 {
  kPrim = 0x00, kRgbaq = 0x01, kSt = 0x02, kUv = 0x03, kXyzf2 = 0x04, kXyz2 = 0x05,
  kTex0_1 = 0x06, kTex0_2 = 0x07, kClamp1 = 0x08, kClamp2 = 0x09, kFog = 0x0A,
  kXyzf3 = 0x0C, kXyz3 = 0x0D,
  kTex1_1 = 0x14, kTex1_2 = 0x15, kTex2_1 = 0x16, kTex2_2 = 0x17,
  kXyOffset1 = 0x18, kXyOffset2 = 0x19, kPrmodecont = 0x1A, kPrmode = 0x1B, kTexclut = 0x1C,
  kScanmsk = 0x22, kMiptbp1_1 = 0x34, kMiptbp1_2 = 0x35, kMiptbp2_1 = 0x36, kMiptbp2_2 = 0x37,
  kTexa = 0x3B, kFogcol = 0x3D, kTexflush = 0x3F,
  kScissor1 = 0x40, kScissor2 = 0x41, kAlpha1 = 0x42, kAlpha2 = 0x43,
  kDimx = 0x44, kDthe = 0x45, kColclamp = 0x46, kTest1 = 0x47, kTest2 = 0x48, kPabe = 0x49,
  kFba1 = 0x4A, kFba2 = 0x4B, kFrame1 = 0x4C, kFrame2 = 0x4D, kZbuf1 = 0x4E, kZbuf2 = 0x4F,
  kBitbltbuf = 0x50, kTrxpos = 0x51, kTrxreg = 0x52, kTrxdir = 0x53, kHwreg = 0x54,
  kSignal = 0x60, kFinish = 0x61, kLabel = 0x62,
};
}  // namespace gs_reg
