#pragma once
// The 8-texel fetch on lanes, for the 8-pixel kernel and fetchTexels8
// (fetch_texels8.h): fetchTexel (fetch_texel.h) of eight coordinate pairs at
// once, lane by lane the same texels, with the byte offsets of what each lane
// read.
//
// The format is switched on once; each served format is one instance of
// fetchFormatLanes, whose wrap, address and decode are all inline. Texels are
// read by one plain load a lane (lanes::mapEach): on the processors the
// program runs on that takes less time than one gather instruction, and an
// indexed texel goes from its load straight to its CLUT entry without a
// vector in between. The texels go to a vector for the kernel, or straight
// to memory for fetchTexels8 (TexelLanes, TexelArray).
#include "gs/gs.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/texel_address_lanes.h"
#include "gs/pixel/texel_decode.h"
#include "gs/pixel/wrap_coord_lanes.h"

namespace fetch_lanes {

using lanes::all;

// Where a fetch puts its eight texels: each(at, valueOf) gives lane i the
// texel valueOf(lane i of at), computed in general registers; put(t) gives
// the lanes t.
struct TexelLanes {  // a vector, for the kernel
  Lanes& texel;
  template <typename ValueOf>
  [[gnu::always_inline]] void each(Lanes at, ValueOf valueOf) const {
    texel = lanes::mapEach(at, valueOf);
  }
  [[gnu::always_inline]] void put(Lanes t) const { texel = t; }
};
struct TexelArray {  // eight u32 in memory: a texel a store, no vector between
  u32* texels;
  template <typename ValueOf>
  [[gnu::always_inline]] void each(Lanes at, ValueOf valueOf) const {
    lanes::storeEach(texels, at, valueOf);
  }
  [[gnu::always_inline]] void put(Lanes t) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels), t); }
};

// The words at eight word indices of a table (GS memory, the CLUT).
[[gnu::always_inline]] inline Lanes wordsAt(const u32* table, Lanes index) {
  return lanes::mapEach(index, [&](u32 i) __attribute__((always_inline)) { return table[i]; });
}

// The CLUT entries at eight indices (0..255).
[[gnu::always_inline]] inline Lanes lookUp(const u32* clut, Lanes index) { return wordsAt(clut, index); }

// The CLUT entries of 4-bit indices, the low four bits of each lane of n (the
// bits above are ignored), counted from CSA x 16 and kept to 8 bits
// (texel_decode.h). The sixteen entries from CSA x 16 lie in two vectors and
// are picked by permutes, unless they run past entry 255.
[[gnu::always_inline]] inline Lanes lookUp4(const u32* clut, Lanes n, const u32& csa) {
  constexpr u32 kEntries = 256;
  constexpr u32 kWindow = 16;
  const u32 first = csa % kEntries;
  if (first > kEntries - kWindow) {
    const Lanes index = _mm256_add_epi32(lanes::both(n, lanes::constant<kWindow - 1>()), lanes::broadcast(csa));
    return lookUp(clut, lanes::both(index, lanes::constant<kEntries - 1>()));
  }
  const Lanes low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first));
  const Lanes high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(clut + first + kWindow / 2));
  // A permute takes the low three bits of each index; bit 3, moved to the
  // top, chooses the vector (a blend looks at each lane's top bit only).
  constexpr int kChooserShift = 28;
  const __m256 fromHigh = _mm256_castsi256_ps(_mm256_slli_epi32(n, kChooserShift));
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, n)),
                                              _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, n)), fromHigh));
}

// texaColour24 of each lane.
[[gnu::always_inline]] inline Lanes texaColour24(Lanes w, u32 aem, u32 ta0) {
  const Lanes rgb = lanes::both(w, lanes::constant<kRgbBits>());
  Lanes alpha = all(ta0 << 24);
  if (aem) alpha = lanes::without(alpha, lanes::equal(rgb, lanes::none()));
  return lanes::either(rgb, alpha);
}

// How a fetch finds its addresses: from tbp and tbw (kFields); from the base
// and row of pages that setUpTexelFetch keeps in the unit of the shape, with
// no mask (kSetUp, as fetchLanesForm promises); from the unwrapped coordinates
// of a texture of whole pages (kWholePages, GsDrawState::kWholePages).
enum class AddressForm { kFields, kSetUp, kWholePages };

// The addresses of wrapped coordinates x, y (unwrapped for kWholePages).
template <typename Shape, AddressForm Form>
[[gnu::always_inline]] inline Lanes texelAddressLanes(const SwizzleParts& parts, const GsPrimitive& prim, Lanes x,
                                                      Lanes y) {
  using lanes::broadcast;
  if constexpr (Form == AddressForm::kWholePages) {
    return texel_address::addressWholePagesLanes<Shape>(parts, broadcast(prim.fetchBase), broadcast(prim.fetchRowMask),
                                                        broadcast(prim.fetchColumnMask),
                                                        broadcast(prim.fetchRowShift), x, y);
  } else if constexpr (Form == AddressForm::kSetUp) {
    return texel_address::addressFromLanes<Shape, true>(parts, broadcast(prim.fetchBase),
                                                        broadcast(prim.fetchRowStep), x, y);
  } else {
    return texel_address::addressLanes<Shape>(parts, prim.tbp, prim.tbw, x, y);
  }
}

// One served format: the wrapped coordinates' addresses, the reads and the
// decode, with the byte offsets of what each lane read.
template <u32 Psm, AddressForm Form, typename Out>
[[gnu::always_inline]] inline void fetchFormatLanes(const u32* words, const GsPrimitive& prim, Lanes x, Lanes y,
                                                    Out out, Lanes& offset) {
  auto addressLanes = [&]<typename Shape>(Shape, const SwizzleParts& parts) {
    return texelAddressLanes<Shape, Form>(parts, prim, x, y);
  };
  const u32* clut = prim.clut;
  if constexpr (Psm == kPsmT8) {
    offset = addressLanes(texel_address::Shape8{}, kSwizzleParts.t8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(words);
    out.each(offset, [&](u32 b) __attribute__((always_inline)) { return clut[bytes[b]]; });
  } else if constexpr (Psm == kPsmT4) {
    // The nibble out of its word (loadNibble's rule): a word load a lane needs
    // no assembling of bytes; an odd nibble is its byte's high half.
    constexpr int kNibblesPerWordLog2 = 3, kNibbleBitsLog2 = 2;
    const Lanes nibble = addressLanes(texel_address::Shape4{}, kSwizzleParts.t4);
    offset = _mm256_srli_epi32(nibble, 1);
    // The word index is taken in the general registers, where the shift
    // joins the one that takes each lane out of its pair.
    const Lanes word = lanes::mapEach(nibble, [&](u32 n) { return words[n >> kNibblesPerWordLog2]; });
    const Lanes inWord = lanes::both(nibble, lanes::constant<(1u << kNibblesPerWordLog2) - 1>());
    out.put(lookUp4(clut, _mm256_srlv_epi32(word, _mm256_slli_epi32(inWord, kNibbleBitsLog2)), prim.csa));
  } else {
    const Lanes word = addressLanes(texel_address::Shape32{}, kSwizzleParts.t32);
    offset = _mm256_slli_epi32(word, 2);
    if constexpr (Psm == kPsmCt32) {
      out.each(word, [&](u32 w) __attribute__((always_inline)) { return words[w]; });
    } else if constexpr (Psm == kPsmCt24) {
      out.put(texaColour24(wordsAt(words, word), prim.aem, prim.ta0));
    } else if constexpr (Psm == kPsmT8h) {
      out.each(word, [&](u32 w) __attribute__((always_inline)) { return clut[clutIndex8h(words[w])]; });
    } else {
      // The index's four bits at the bottom; lookUp4 ignores those above.
      constexpr int kT4hlShift = 24, kT4hhShift = 28;
      static_assert(Psm == kPsmT4hl || Psm == kPsmT4hh);
      const Lanes w = wordsAt(words, word);
      out.put(lookUp4(clut, _mm256_srli_epi32(w, Psm == kPsmT4hl ? kT4hlShift : kT4hhShift), prim.csa));
    }
  }
}

template <u32 Psm, typename Out>
[[gnu::always_inline]] inline bool fetchWrappedLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v, Out out,
                                                     Lanes& offset) {
  Lanes x, y;
  // Both REPEAT, the usual case, with one test (the mode REPEAT is 0).
  static_assert(wrap_mode::kRepeat == 0);
  if ((prim.wms | prim.wmt) == 0) [[likely]] {
    x = wrapRepeatLanes(u, prim.tw);
    y = wrapRepeatLanes(v, prim.th);
  } else {
    x = wrapCoordLanes(u, prim.wms, prim.tw, prim.minu, prim.maxu);
    y = wrapCoordLanes(v, prim.wmt, prim.th, prim.minv, prim.maxv);
  }
  fetchFormatLanes<Psm, AddressForm::kFields>(gs->memory.words(), prim, x, y, out, offset);
  return true;
}

// A primitive set up for the 8-texel fetch's fast form (texel_fetch_setup.h),
// its format being fetchLanesForm's: the wrap an AND a lane, the base and row of
// pages ready in the format's unit, no address mask; WholePages: the form
// GsDrawState::kWholePages, whose wrap lies in the address.
template <u32 Psm, bool WholePages, typename Out>
[[gnu::always_inline]] inline bool fetchSetUpLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v, Out out,
                                                    Lanes& offset) {
  if constexpr (WholePages) {
    fetchFormatLanes<Psm, AddressForm::kWholePages>(gs->memory.words(), prim, u, v, out, offset);
  } else {
    const Lanes x = lanes::both(u, lanes::broadcast(prim.wrapAndU));
    const Lanes y = lanes::both(v, lanes::broadcast(prim.wrapAndV));
    fetchFormatLanes<Psm, AddressForm::kSetUp>(gs->memory.words(), prim, x, y, out, offset);
  }
  return true;
}

// fetchTexelLanes with the texels put to out (TexelLanes or TexelArray).
template <typename Out>
[[gnu::always_inline]] inline bool fetchTexelsTo(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v, Out out,
                                                 Lanes& offset) {
  // A primitive set up for the fast form first; then the formats most
  // textures use, each by one compare (a jump table costs more instructions
  // than two).
  constexpr u32 kWhole = GsDrawState::kWholePages;
  const u32 fast = prim.fetchLanesForm;
  if (fast == kPsmCt32 + kWhole) return fetchSetUpLanes<kPsmCt32, true>(gs, prim, u, v, out, offset);
  if (fast == kPsmT8 + kWhole) return fetchSetUpLanes<kPsmT8, true>(gs, prim, u, v, out, offset);
  if (fast == kPsmT4 + kWhole) return fetchSetUpLanes<kPsmT4, true>(gs, prim, u, v, out, offset);
  if (fast == kPsmCt32) return fetchSetUpLanes<kPsmCt32, false>(gs, prim, u, v, out, offset);
  if (fast == kPsmT8) return fetchSetUpLanes<kPsmT8, false>(gs, prim, u, v, out, offset);
  if (fast == kPsmT4) return fetchSetUpLanes<kPsmT4, false>(gs, prim, u, v, out, offset);
  if (prim.tpsm == kPsmCt32) return fetchWrappedLanes<kPsmCt32>(gs, prim, u, v, out, offset);
  if (prim.tpsm == kPsmT8) return fetchWrappedLanes<kPsmT8>(gs, prim, u, v, out, offset);
  switch (prim.tpsm) {
    case kPsmT4: return fetchWrappedLanes<kPsmT4>(gs, prim, u, v, out, offset);
    case kPsmCt24: return fetchWrappedLanes<kPsmCt24>(gs, prim, u, v, out, offset);
    case kPsmT8h: return fetchWrappedLanes<kPsmT8h>(gs, prim, u, v, out, offset);
    case kPsmT4hl: return fetchWrappedLanes<kPsmT4hl>(gs, prim, u, v, out, offset);
    case kPsmT4hh: return fetchWrappedLanes<kPsmT4hh>(gs, prim, u, v, out, offset);
    default: return false;
  }
}

}  // namespace fetch_lanes

// The texels of coordinates u, v (whole texels, any values) and the byte
// offsets of what each lane read (as fetchTexels8 gives them). True when the
// format is served and both are written; false, with both untouched, when not.
[[gnu::always_inline]] inline bool fetchTexelLanes(const Gs* gs, const GsPrimitive& prim, Lanes u, Lanes v,
                                                   Lanes& texel, Lanes& offset) {
  return fetch_lanes::fetchTexelsTo(gs, prim, u, v, fetch_lanes::TexelLanes{texel}, offset);
}
