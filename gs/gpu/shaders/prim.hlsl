// The primitive record: one GS primitive's decoded drawing state and, for the
// GS-memory path, its attribute planes. An array of Prim is the GS-memory pixel
// program's structured buffer (stride 296); PrimState, its first 164 bytes, is
// the constant block of the hardware path and the texture decoder.
//
// This text is both HLSL and C++ (gs/gpu/gpu_prim.h fixes every offset): the
// renderer fills the records it streams from the same declaration the
// programs read.

// Feature bits of PrimState.flags.
static const uint F_FB16 = 1u << 0u;       // frame PSMCT16 or PSMCT16S
static const uint F_FB24 = 1u << 1u;       // frame PSMCT24
static const uint F_ZTEST = 1u << 2u;      // depth test on
static const uint F_ZWRITE = 1u << 3u;     // depth written
static const uint F_ATE = 1u << 4u;        // alpha test on
static const uint F_DATE = 1u << 5u;       // destination alpha test
static const uint F_DATM = 1u << 6u;       // ... passing pixels whose alpha bit 7 is set
static const uint F_BLEND = 1u << 7u;      // alpha blending
static const uint F_PABE = 1u << 8u;       // blend only where alpha bit 7 is set
static const uint F_FBA = 1u << 9u;        // set alpha bit 7 on write
static const uint F_COLCLAMP = 1u << 10u;  // clamp colour to 0..255 rather than wrap
static const uint F_TME = 1u << 11u;       // textured
static const uint F_FST = 1u << 12u;       // U, V rather than S, T, Q
static const uint F_TCC = 1u << 13u;       // texture alpha used
static const uint F_AEM = 1u << 14u;       // black 24- and 16-bit texels transparent
static const uint F_FGE = 1u << 15u;       // fog
static const uint F_IIP = 1u << 16u;       // colour from the planes (Gouraud), else flat
static const uint F_ZCONST = 1u << 17u;    // depth is zConst for the whole primitive
static const uint F_LINEAR = 1u << 18u;    // bilinear texture filtering
static const uint F_CACHED = 1u << 19u;    // filtered from the texture decoded once

// Attribute planes: attribute k's value at the origin is pl[3k], its change
// per GS pixel in x pl[3k + 1] and in y pl[3k + 2].
static const uint PL_Z = 0u;
static const uint PL_R = 1u;
static const uint PL_G = 2u;
static const uint PL_B = 3u;
static const uint PL_A = 4u;
static const uint PL_S = 5u;
static const uint PL_T = 6u;
static const uint PL_Q = 7u;
static const uint PL_U = 8u;
static const uint PL_V = 9u;
static const uint PL_F = 10u;
static const uint PLANES = 11u;

struct PrimState {
  uint flags;
  uint fbp;       // frame base, 256-byte blocks
  uint fbw;       // frame (and depth) width, 64 pixels
  uint fpsm;
  uint fbmsk;     // a set bit keeps the stored bit
  uint zbp;
  uint zpsm;      // 0x30, 0x31, 0x32 or 0x3A
  uint zmax;      // largest depth of the depth format
  uint ztst;
  uint atst;
  uint afail;
  int aref;
  uint blendSel;  // A bits 0-1, B 2-3, C 4-5, D 6-7
  int fix;
  uint tbp;
  uint tbw;
  uint tpsm;
  uint tfx;
  uint wms;
  uint wmt;
  uint minu;
  uint maxu;
  uint minv;
  uint maxv;
  uint ta0;
  uint ta1;
  uint csa;       // palette offset of 4-bit textures, in entries
  int tw;         // texture size in texels
  int th;
  int fogR;
  int fogG;
  int fogB;
  int sx0;        // scissor, inclusive GS pixels
  int sx1;
  int sy0;
  int sy1;
  uint clutSlot;  // palette slot
  uint flat;      // flat colour, R from bit 0
  uint zConst;    // depth of F_ZCONST primitives
  float fx0;      // origin of the planes, GS pixels
  float fy0;
};

struct Prim {
  PrimState s;
  float pl[33];
};
