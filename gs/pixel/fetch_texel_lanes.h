#pragma once
// The 8-texel fetch on lanes, for the 8-pixel kernel and fetchTexels8
// (fetch_texels8.h): fetchTexel (fetch_texel.h) of eight coordinate pairs at
// once, lane by lane the same texels, with the byte offsets of what each lane
// read.
//
// The format is switched on once; each served format is one instance of
// fetchFormatLanes, whose wrap, address and decode are all inline. Texels are
// read by one plain load a lane (lanes::loadEach): on the processors the
// program runs on that takes less time than one gather instruction, and an
// indexed texel goes from its load straight to its CLUT entry without a
// vector in between.
#include "gs/gs.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/texel_address_lanes.h"
#include "gs/pixel/wrap_coord_lanes.h"

namespace fetch_lanes {

using lanes::all;

// The CLUT entries at eight indices (0..255).
[[gnu::always_inline]] inline Lanes lookUp(const u32* clut, Lanes index) { return lanes::loadEach<u32>(clut, index); }

// The CLUT entries of the bytes at eight byte addresses (PSMT8): each lane's
// byte loaded and looked up in one go.
[[gnu::always_inline]] inline Lanes lookUpBytes(const u32* clut, const u32* words, Lanes byteAddress) {
  u32 at[lanes::kCount];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), byteAddress);
  const auto* bytes = reinterpret_cast<const unsigned char*>(words);
  auto entry = [&](int i) { return static_cast<int>(clut[bytes[at[i]]]); };
  return _mm256_setr_epi32(entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7));
}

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
template <u32 Psm>
[[gnu::always_inline]] inline Lanes decodeWords(const GsPrimitive& prim, Lanes w) {
  if constexpr (Psm == kPsmCt32) {
    return w;
  } else if constexpr (Psm == kPsmCt24) {
    return texaColour24(w, prim.aem, prim.ta0);
  } else if constexpr (Psm == kPsmT8h) {
    return lookUp(prim.clut, _mm256_srli_epi32(w, 24));
  } else if constexpr (Psm == kPsmT4hl) {
    return lookUp4(prim.clut, lanes::both(_mm256_srli_epi32(w, 24), all(0xF)), prim.csa);
  } else {
    static_assert(Psm == kPsmT4hh);
    return lookUp4(prim.clut, _mm256_srli_epi32(w, 28), prim.csa);
  }
}

// One served format: the wrapped coordinates' addresses, the reads and the
// decode, with the byte offsets of what each lane read.
template <u32 Psm>
[[gnu::always_inline]] inline void fetchFormatLanes(const u32* words, const GsPrimitive& prim, Lanes x, Lanes y,
                                                    Lanes& texel, Lanes& offset) {
  using texel_address::addressLanes;
  if constexpr (Psm == kPsmT8) {
    offset = addressLanes<texel_address::Shape8>(kSwizzleParts.t8, prim.tbp, prim.tbw, x, y);
    texel = lookUpBytes(prim.clut, words, offset);
  } else if constexpr (Psm == kPsmT4) {
    // The nibble out of its word (loadNibble's rule): a word load a lane needs
    // no assembling of bytes; an odd nibble is its byte's high half.
    constexpr int kNibblesPerWordLog2 = 3, kNibbleBitsLog2 = 2;
    const Lanes nibble = addressLanes<texel_address::Shape4>(kSwizzleParts.t4, prim.tbp, prim.tbw, x, y);
    offset = _mm256_srli_epi32(nibble, 1);
    const Lanes word = lanes::loadEach<u32>(words, _mm256_srli_epi32(nibble, kNibblesPerWordLog2));
    const Lanes shift = _mm256_slli_epi32(lanes::both(nibble, all((1u << kNibblesPerWordLog2) - 1)), kNibbleBitsLog2);
    texel = lookUp4(prim.clut, lanes::both(_mm256_srlv_epi32(word, shift), all(0xF)), prim.csa);
  } else {
    const Lanes word = addressLanes<texel_address::Shape32>(kSwizzleParts.t32, prim.tbp, prim.tbw, x, y);
    offset = _mm256_slli_epi32(word, 2);
    texel = decodeWords<Psm>(prim, lanes::loadEach<u32>(words, word));
  }
}

template <u32 Psm>
[[gnu::always_inline]] inline bool fetchWrappedLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v,
                                                     Lanes& texel, Lanes& offset) {
  const Lanes x = wrapCoordLanes(u, prim.wms, prim.tw, prim.minu, prim.maxu);
  const Lanes y = wrapCoordLanes(v, prim.wmt, prim.th, prim.minv, prim.maxv);
  fetchFormatLanes<Psm>(gs->memory.words(), prim, x, y, texel, offset);
  return true;
}

}  // namespace fetch_lanes

// The texels of coordinates u, v (whole texels, any values) and the byte
// offsets of what each lane read (as fetchTexels8 gives them). True when the
// format is served and both are written; false, with both untouched, when not.
[[gnu::always_inline]] inline bool fetchTexelLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v,
                                                   Lanes& texel, Lanes& offset) {
  using fetch_lanes::fetchWrappedLanes;
  // The formats most textures use first.
  switch (prim.tpsm) {
    case kPsmCt32: return fetchWrappedLanes<kPsmCt32>(gs, prim, u, v, texel, offset);
    case kPsmT8: return fetchWrappedLanes<kPsmT8>(gs, prim, u, v, texel, offset);
    case kPsmT4: return fetchWrappedLanes<kPsmT4>(gs, prim, u, v, texel, offset);
    case kPsmCt24: return fetchWrappedLanes<kPsmCt24>(gs, prim, u, v, texel, offset);
    case kPsmT8h: return fetchWrappedLanes<kPsmT8h>(gs, prim, u, v, texel, offset);
    case kPsmT4hl: return fetchWrappedLanes<kPsmT4hl>(gs, prim, u, v, texel, offset);
    case kPsmT4hh: return fetchWrappedLanes<kPsmT4hh>(gs, prim, u, v, texel, offset);
    default: return false;
  }
}
