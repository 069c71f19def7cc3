#pragma once
// The one-texel fetch of the scalar pixel paths: texel (u, v) of the
// primitive's level-0 texture, nearest texel only, as a texel colour (R bits
// 0-7, G 8-15, B 16-23, A 24-31). It wraps both coordinates by the clamp
// modes, finds the texel's address in its storage format and decodes it
// through TEXA or the CLUT. A pure read of GS memory and the primitive.
#include "gs/gs.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/gs_words.h"
#include "gs/pixel/texel_address.h"
#include "gs/pixel/texel_decode.h"
#include "gs/pixel/texel_fetch_setup.h"
#include "gs/pixel/wrap_coord.h"

// The address of texel (u, v) of a primitive set up for the fast fetch.
template <typename Shape>
inline u32 fastAddress(const GsPrimitive* prim, const u16* table, s32 u, s32 v) {
  const auto x = static_cast<u32>((u & prim->wrapAndU) | prim->wrapOrU);
  const auto y = static_cast<u32>((v & prim->wrapAndV) | prim->wrapOrV);
  return texel_address::addressFrom<Shape>(table, prim->fetchBase, prim->fetchPagesPerRow, x, y);
}

// u, v: whole texels, any value (the wrap brings them into the texture). A
// format that is no texture format (the depth formats among them) reads as 0
// without touching memory. The CLUT entries are final colours: TEXA was
// applied to 16-bit palettes when they were loaded.
inline u32 fetchTexel(const Gs* gs, const GsPrimitive* prim, s32 u, s32 v) {
  // The fast form (texel_fetch_setup.h): one compare per format, the wrap an
  // AND and an OR per axis, the base and row of pages ready in the unit.
  const u32 fast = prim->fetchPsm;
  if (fast == kPsmT8) {
    return prim->clut[loadByte(gs->memory.words(), fastAddress<texel_address::Shape8>(prim, kSwizzle.t8(), u, v))];
  }
  if (fast == kPsmT4) {
    const u32 nibble = loadNibble(gs->memory.words(), fastAddress<texel_address::Shape4>(prim, kSwizzle.t4(), u, v));
    return prim->clut[clutIndex4(nibble, prim->csa)];
  }
  if (fast == kPsmCt32) return gs->memory.words()[fastAddress<texel_address::Shape32>(prim, kSwizzle.t32(), u, v)];
  const auto x = static_cast<u32>(wrapCoord(u, prim->wms, prim->tw, prim->minu, prim->maxu));
  const auto y = static_cast<u32>(wrapCoord(v, prim->wmt, prim->th, prim->minv, prim->maxv));
  const u32* words = gs->memory.words();
  const u32* clut = prim->clut;
  const u32 tbp = prim->tbp;
  const u32 tbw = prim->tbw;
  // The formats most textures use first, each behind one compare; the rest
  // through the switch.
  const u32 psm = prim->tpsm;
  if (psm == kPsmT8) return clut[loadByte(words, addr8(tbp, tbw, x, y))];
  if (psm == kPsmT4) return clut[clutIndex4(loadNibble(words, addr4(tbp, tbw, x, y)), prim->csa)];
  if (psm == kPsmCt32) return words[addr32(tbp, tbw, x, y)];
  switch (psm) {
    case kPsmCt24: return texaColour24(words[addr32(tbp, tbw, x, y)], prim->aem, prim->ta0);
    case kPsmCt16:
    case kPsmCt16s: {
      const u16* table = psm == kPsmCt16 ? kSwizzle.t16() : kSwizzle.t16s();
      return texaColour16(loadHalfword(words, addr16(table, tbp, tbw, x, y)), prim->aem, prim->ta0, prim->ta1);
    }
    case kPsmT8h: return clut[clutIndex8h(words[addr32(tbp, tbw, x, y)])];
    case kPsmT4hl: return clut[clutIndex4hl(words[addr32(tbp, tbw, x, y)], prim->csa)];
    case kPsmT4hh: return clut[clutIndex4hh(words[addr32(tbp, tbw, x, y)], prim->csa)];
    default: return 0;
  }
}
