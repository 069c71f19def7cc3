#pragma once
// The 8-texel fetch on lanes, for the 8-pixel kernel and fetchTexels8
// (fetch_texels8.h): fetchTexel (fetch_texel.h) of eight coordinate pairs at
// once, lane by lane the same texels, with the byte offsets of what each lane
// read.
#include "gs/gs.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/texel_address_lanes.h"
#include "gs/pixel/wrap_coord_lanes.h"

namespace fetch_lanes {

using lanes::all;

// The byte at each lane's byte address.
[[gnu::always_inline]] inline Lanes loadBytes(const u32* words, Lanes byteAddress) {
  return lanes::loadEach<u8>(words, byteAddress);
}

[[gnu::always_inline]] inline Lanes loadWords(const u32* words, Lanes wordAddress) {
  return lanes::loadWords(words, wordAddress);
}

// The CLUT entries at eight indices (0..255).
[[gnu::always_inline]] inline Lanes lookUp(const u32* clut, Lanes index) { return lanes::loadEach<u32>(clut, index); }

// The CLUT entries of 4-bit indices n (0..15), counted from CSA x 16 and kept
// to 8 bits (texel_decode.h). The sixteen entries from CSA x 16 lie in two
// vectors and are picked by permutes, unless they run past entry 255.
[[gnu::always_inline]] inline Lanes lookUp4(const u32* clut, Lanes n, u32 csa) {
  constexpr u32 kEntries = 256;
  constexpr u32 kWindow = 16;
  const u32 first = csa % kEntries;
  if (first > kEntries - kWindow) return lookUp(clut, lanes::both(_mm256_add_epi32(n, all(csa)), all(0xFF)));
  const Lanes low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first));
  const Lanes high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first + kWindow / 2));
  // A permute takes the low three bits of each index; bit 3 chooses the vector.
  return lanes::select(_mm256_srai_epi32(_mm256_slli_epi32(n, 28), 31), _mm256_permutevar8x32_epi32(high, n),
                       _mm256_permutevar8x32_epi32(low, n));
}

// texaColour24 of each lane.
[[gnu::always_inline]] inline Lanes texaColour24(Lanes w, u32 aem, u32 ta0) {
  const Lanes rgb = lanes::both(w, all(0xFFFFFF));
  Lanes alpha = all(ta0 << 24);
  if (aem) alpha = lanes::without(alpha, lanes::equal(rgb, lanes::none()));
  return lanes::either(rgb, alpha);
}

// The texel colours of the 32-bit layouts' words.
[[gnu::always_inline]] inline Lanes decodeWords(const GsPrimitive& prim, Lanes w) {
  switch (prim.tpsm) {
    case kPsmCt32:
      return w;
    case kPsmCt24:
      return texaColour24(w, prim.aem, prim.ta0);
    case kPsmT8h:
      return lookUp(prim.clut, _mm256_srli_epi32(w, 24));
    case kPsmT4hl:
      return lookUp4(prim.clut, lanes::both(_mm256_srli_epi32(w, 24), all(0xF)), prim.csa);
    default:
      return lookUp4(prim.clut, _mm256_srli_epi32(w, 28), prim.csa);  // PSMT4HH
  }
}

inline bool isWordFormat(u32 psm) {
  return psm == kPsmCt32 || psm == kPsmCt24 || psm == kPsmT8h || psm == kPsmT4hl || psm == kPsmT4hh;
}

}  // namespace fetch_lanes

// The texels of coordinates u, v (whole texels, any values) and the byte
// offsets of what each lane read (as fetchTexels8 gives them). True when the
// format is served and both are written; false, with both untouched, when not.
[[gnu::always_inline]] inline bool fetchTexelLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v,
                                                   Lanes& texel, Lanes& offset) {
  using namespace fetch_lanes;
  using texel_address::addressLanes;
  using texel_address::Shape32;
  using texel_address::Shape4;
  using texel_address::Shape8;
  const u32 psm = prim.tpsm;
  if (psm != kPsmT8 && psm != kPsmT4 && !isWordFormat(psm)) return false;

  const Lanes x = wrapCoordLanes(u, prim.wms, prim.tw, prim.minu, prim.maxu);
  const Lanes y = wrapCoordLanes(v, prim.wmt, prim.th, prim.minv, prim.maxv);
  const u32* words = gs->memory.words();
  if (psm == kPsmT8) {
    offset = addressLanes<Shape8>(kSwizzleParts.t8, prim.tbp, prim.tbw, x, y);
    texel = lookUp(prim.clut, loadBytes(words, offset));
  } else if (psm == kPsmT4) {
    const Lanes nibble = addressLanes<Shape4>(kSwizzleParts.t4, prim.tbp, prim.tbw, x, y);
    offset = _mm256_srli_epi32(nibble, 1);
    // An odd nibble is the byte's high half.
    const Lanes shift = _mm256_slli_epi32(lanes::both(nibble, all(1)), 2);
    const Lanes n = lanes::both(_mm256_srlv_epi32(loadBytes(words, offset), shift), all(0xF));
    texel = lookUp4(prim.clut, n, prim.csa);
  } else {
    const Lanes word = addressLanes<Shape32>(kSwizzleParts.t32, prim.tbp, prim.tbw, x, y);
    offset = _mm256_slli_epi32(word, 2);
    texel = decodeWords(prim, loadWords(words, word));
  }
  return true;
}
