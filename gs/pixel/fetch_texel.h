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
#include "gs/pixel/wrap_coord.h"

// u, v: whole texels, any value (the wrap brings them into the texture). A
// format that is no texture format (the depth formats among them) reads as 0
// without touching memory. The CLUT entries are final colours: TEXA was
// applied to 16-bit palettes when they were loaded.
inline u32 fetchTexel(const Gs* gs, const GsPrimitive* prim, s32 u, s32 v) {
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
