#pragma once
// What the GS core, the CPU rasteriser and the pixel pipeline share: the record
// of one kicked primitive with its decoded draw state, the row addressing and
// span start values the rasteriser hands the pipeline, and the 128-entry
// tables of pipeline functions chosen by a primitive's PixelKey.
#include <array>

#include "common/types.h"
#include "gs/gs_psm.h"
#include "gs/gs_swizzle.h"

class Gs;

// One vertex as the vertex queue took it.
struct GsVertex {
  s32 x = 0;  // 12.4 window coordinates, the context's XYOFFSET subtracted
  s32 y = 0;
  u32 z = 0;
  u8 R = 0, G = 0, B = 0, A = 0;  // RGBAQ bytes
  float S = 0, T = 0, Q = 0;      // ST and RGBAQ.Q
  u32 U = 0, V = 0;               // UV, 10.4 texels (texels x 16)
  u8 fog = 0;                     // FOG bits 56-63

  bool operator==(const GsVertex&) const = default;
};

// Bits of a PixelKey: the features compiled into a pipeline instance.
namespace pixel_key {
inline constexpr u32 kTme = 1u << 0;
inline constexpr u32 kFst = 1u << 1;
inline constexpr u32 kFge = 1u << 2;
inline constexpr u32 kAte = 1u << 3;
inline constexpr u32 kZte = 1u << 4;
inline constexpr u32 kAbe = 1u << 5;
inline constexpr u32 kFrame16 = 1u << 6;  // PSMCT16 or PSMCT16S frame
inline constexpr u32 kCount = 128;
}  // namespace pixel_key

using PixelKey = u32;

// The addressing of one pixel row: the frame half, then the depth half. Column
// x of a half lies at (base + (x >> 6) x stride + columns[x & 63]) & mask, in
// words for a 32-bit half and halfwords for a 16-bit half.
struct RowAddress {
  struct Half {
    u32 base;
    u32 stride;
    u32 mask;
    u32 unitBytes;  // an element's bytes: 4 for words, 2 for halfwords
    const u16* columns;

    u32 at(u32 x) const { return (base + (x >> 6) * stride + columns[x & 63]) & mask; }
  };
  Half frame;
  Half depth;
};

// The values at a span's first pixel and their change per pixel to the right.
// A triangle's spans hold fixed values with zero steps for the attributes its
// primitive does not use (gs_triangle_shading.h).
struct SpanStart {
  double z, dz;
  float R, G, B, A, dR, dG, dB, dA;  // 0..255 scale
  float S, T, Q, dS, dT, dQ;
  float U, V, dU, dV;  // texels x 16
  float fog, dfog;     // 0..255 scale
};

struct GsPrimitive;

// A per-pixel function: the whole pipeline for pixel x of the row; the caller
// has clipped x and the row to the scissor rectangle.
using PixelFunction = void (*)(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, u32 z, int R, int G,
                               int B, int A, float S, float T, float Q, int U, int V, u8 fog);
// A span function: pixels first to last (inclusive) of row y, each attribute
// its start value with one step added per pixel to the right, one addition
// after the other; colour from flat without IIP.
using SpanFunction = void (*)(Gs* gs, const GsPrimitive* prim, int y, int first, int last, const SpanStart* start,
                              const GsVertex* flat);

// The pipeline instances by PixelKey, filled before main and never changed.
extern const std::array<PixelFunction, pixel_key::kCount> pixelFunctions;
extern const std::array<SpanFunction, pixel_key::kCount> spanFunctions;

// Frame pixels the pipeline stored on the calling thread; whoever drives the
// pipeline adds it to its own total and clears it.
extern thread_local u64 pixelsWritten;

// The draw state a kick decodes from the registers; copied whole from one kick
// to the next while nothing it depends on changes.
struct GsDrawState {
  u32 fbp = 0;    // FRAME.FBP x 32: frame base in blocks
  u32 fbw = 0;    // FRAME.FBW, 64 pixels (the depth buffer's too)
  u32 fpsm = 0;   // FRAME.PSM
  u32 fbmsk = 0;  // FRAME bits 32-63
  u8 fb16 = 0;    // frame is PSMCT16 or PSMCT16S
  u8 fb24 = 0;    // frame is PSMCT24
  u32 zbp = 0;    // ZBUF.ZBP x 32
  u32 zpsm = 0;   // ZBUF.PSM | 0x30
  u32 zmax = 0;   // largest depth of the depth format
  u8 ztest = 0;   // TEST.ZTE
  u8 zwrite = 0;  // ZTE and not ZBUF.ZMSK
  u32 ztst = 0;
  u8 ate = 0;
  u8 date = 0;  // TEST.DATE, 0 for a PSMCT24 frame (it has no alpha)
  u8 datm = 0;
  u32 atst = 0;
  u32 afail = 0;
  s32 aref = 0;
  u8 blend = 0;  // ABE
  u8 pabe = 0;
  u8 fba = 0;
  u8 colclamp = 0;
  u32 blendA = 0, blendB = 0, blendC = 0, blendD = 0;
  s32 fix = 0;
  u8 tme = 0;
  u8 fst = 0;
  u8 tcc = 0;
  u8 aem = 0;
  u8 linear = 0;  // filtered linearly (graphics card only)
  u32 tbp = 0;    // TEX0.TBP0, blocks
  u32 tbw = 0;
  u32 tpsm = 0;
  u32 tfx = 0;
  u32 wms = 0, wmt = 0;
  u32 minu = 0, maxu = 0, minv = 0, maxv = 0;
  u32 ta0 = 0, ta1 = 0;
  u32 csa = 0;  // TEX0.CSA x 16
  s32 tw = 0;   // 1 << min(TEX0.TW, 10)
  s32 th = 0;
  // The one-texel fetch's fast form, worked out from the texture fields above
  // by setUpTexelFetch (gs/pixel/texel_fetch_setup.h); a state never set up
  // keeps fetchPsm at kNoFastFetch and is fetched from those fields alone.
  static constexpr u32 kNoFastFetch = 0xFFFF'FFFF;
  u32 fetchPsm = kNoFastFetch, fetchBase = 0, fetchPagesPerRow = 0;
  // The 8-texel fetch's: fetchLanesForm is fetchPsm where both wraps only
  // mask (nothing to OR) and every texel they reach lies inside memory
  // without the address mask, fetchRowStep the row of pages in its form
  // (PageShape::rowStep). kWholePages is added to the form where the texture
  // spans whole pages each way (the wraps keep each coordinate's bits inside
  // a page) and the row of pages is a power of two: the page is then found
  // from the unwrapped coordinates by masks and shifts (fetchRowMask,
  // fetchColumnMask: the wraps' masks without the in-page bits; fetchRowShift
  // takes a row's first texel to its unit, 32 where a row has no pages).
  static constexpr u32 kWholePages = 0x100;
  u32 fetchLanesForm = kNoFastFetch, fetchRowStep = 0, fetchRowMask = 0, fetchColumnMask = 0, fetchRowShift = 0;
  s32 wrapAndU = 0, wrapOrU = 0, wrapAndV = 0, wrapOrV = 0;
  u8 fge = 0;
  s32 fogR = 0, fogG = 0, fogB = 0;
  s32 sx0 = 0, sx1 = 0, sy0 = 0, sy1 = 0;  // SCISSOR, inclusive pixels
  u8 iip = 0;
  u8 constFill = 0;    // a span may be filled with one colour
  u8 texFeedback = 0;  // the texture's blocks meet the frame's (or depth's)
  u8 fbZOverlap = 0;   // ZTE and the frame's blocks meet the depth buffer's
  u8 wrapsMemory = 0;  // the frame's (with ZTE the depth buffer's) blocks run past the end of memory
  const u32* clut = nullptr;  // 256 colours in force at the kick
  u32 clutSerial = 0;
  PixelFunction pixelFunction = nullptr;
  SpanFunction spanFunction = nullptr;

  bool operator==(const GsDrawState&) const = default;
};

// Primitive types (PRIM bits 0-2).
enum class GsPrimitiveKind : u32 {
  kPoint = 0,
  kLine = 1,
  kLineStrip = 2,
  kTriangle = 3,
  kTriangleStrip = 4,
  kTriangleFan = 5,
  kSprite = 6,
  kUndefined = 7,  // recorded, drawn by nobody
};

// One kicked primitive: the decoded state, the vertex queue (v[2] the newest
// of a triangle) and the type.
struct GsPrimitive : GsDrawState {
  GsVertex v[3];
  GsPrimitiveKind kind = GsPrimitiveKind::kPoint;

  bool operator==(const GsPrimitive&) const = default;
};

inline constexpr PixelKey pixelKeyOf(const GsDrawState& s) {
  return s.tme | s.fst << 1 | s.fge << 2 | s.ate << 3 | s.ztest << 4 | s.blend << 5 | s.fb16 << 6;
}

// Fills both halves of out for row y of the primitive's frame and depth buffer.
inline RowAddress* makeRowAddress(RowAddress* out, const GsDrawState& prim, u32 y) {
  constexpr u32 kWordsPerBlock = 64;
  constexpr u32 kHalfwordsPerBlock = 128;
  constexpr u32 kWordPageStride = 2048;
  constexpr u32 kHalfwordPageStride = 4096;
  constexpr u32 kWordMask = kGsMemoryWords - 1;
  constexpr u32 kHalfwordMask = kGsMemoryWords * 2 - 1;
  // A 32-bit page is 64 x 32 pixels, a 16-bit one 64 x 64; a row of pages is
  // fbw pages, 32 blocks each.
  auto half32 = [&](u32 bp, const u16* table) {
    return RowAddress::Half{((y & ~31u) * prim.fbw + bp) * kWordsPerBlock, kWordPageStride, kWordMask,
                            sizeof(u32), table + (y & 31) * 64};
  };
  auto half16 = [&](u32 bp, const u16* table) {
    return RowAddress::Half{((y >> 6) * prim.fbw * kPageBlocks + bp) * kHalfwordsPerBlock, kHalfwordPageStride,
                            kHalfwordMask, sizeof(u16), table + (y & 63) * 64};
  };
  out->frame = prim.fb16 ? half16(prim.fbp, prim.fpsm == kPsmCt16 ? kSwizzle.t16() : kSwizzle.t16s())
                         : half32(prim.fbp, kSwizzle.t32());
  const bool depth16 = ((prim.zpsm - kPsmZ16) & ~8u) == 0;  // PSMZ16 or PSMZ16S
  out->depth = depth16 ? half16(prim.zbp, prim.zpsm == kPsmZ16 ? kSwizzle.t16z() : kSwizzle.t16sz())
                       : half32(prim.zbp, kSwizzle.t32z());
  return out;
}
