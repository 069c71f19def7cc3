#pragma once
// The colour stage on eight lanes (colour_output.h): colour addresses, one
// gather of the destinations, the destination alpha test, the blend with its
// PABE choice per lane, COLCLAMP, FBA and the merges; then the stores, by the
// frame access, and their count. Settings are tested once per group.
#include "gs/pixel/colour_output.h"
#include "gs/pixel/lane_conversions.h"
#include "gs/pixel/lane_masks.h"

// The group's colour elements, the words to store there, the bits of each
// that keep the destination's, and what the frame access kept of its read for
// the stores.
template <typename Frame>
struct FrameLanes {
  Lanes address;
  Lanes word;
  Lanes keep;
  typename Frame::Held held;
};

[[gnu::always_inline]] inline Lanes blendInputLanes(u32 selector, Lanes cs, Lanes cd) {
  return selector == Alpha::kCs ? cs : selector == Alpha::kCd ? cd : lanes::none();
}

// ((A - B) x C >> 7) + D with 32-bit products and an arithmetic shift.
[[gnu::always_inline]] inline Lanes blendChannelLanes(const GsDrawState& prim, Lanes cs, Lanes cd, Lanes c) {
  const Lanes difference = _mm256_sub_epi32(blendInputLanes(prim.blendA, cs, cd), blendInputLanes(prim.blendB, cs, cd));
  return _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(difference, c), 7),
                          blendInputLanes(prim.blendD, cs, cd));
}

// Cd is the destination's channels (Frame::channelLanes), Ad its alpha byte
// (Frame::alphaLanes).
template <typename Frame>
[[gnu::always_inline]] inline ColourLanes blendLanes(const GsDrawState& prim, const ColourLanes& s, Lanes dst,
                                                     const ColourLanes& cd) {
  const Lanes ad = prim.fb24 ? lanes::all(kPsmct24DestinationAlpha) : Frame::alphaLanes(dst);
  const Lanes c = prim.blendC == Alpha::kAs   ? s.A
                  : prim.blendC == Alpha::kAd ? ad
                                              : lanes::all(static_cast<u32>(prim.fix));
  return {blendChannelLanes(prim, s.R, cd.R, c), blendChannelLanes(prim, s.G, cd.G, c),
          blendChannelLanes(prim, s.B, cd.B, c), s.A};
}

[[gnu::always_inline]] inline Lanes clampChannelLanes(bool colclamp, Lanes v) {
  if (colclamp) return _mm256_min_epi32(_mm256_max_epi32(v, lanes::none()), lanes::constant<255>());
  return lanes::both(v, lanes::constant<0xFF>());
}

// packColour per lane: COLCLAMP on R, G, B, FBA on A, packed. Without a blend
// (Blended false) R, G and B lie in 0..255, as the source colour, the texture
// function and fog leave them, and either COLCLAMP choice keeps them as they
// are.
template <bool Blended>
[[gnu::always_inline]] inline Lanes packColourLanes(const GsDrawState& prim, const ColourLanes& s) {
  const bool clamp = prim.colclamp != 0;
  auto channel = [&](Lanes v) { return Blended ? clampChannelLanes(clamp, v) : v; };
  const Lanes a = prim.fba ? lanes::either(s.A, lanes::constant<kAlphaTopBit>()) : s.A;
  return lanes::either(lanes::either(channel(s.R), _mm256_slli_epi32(channel(s.G), 8)),
                       lanes::either(_mm256_slli_epi32(channel(s.B), 16), _mm256_slli_epi32(a, 24)));
}

// keptBits per lane: the frame mask, and the alpha byte where alphaMask is off.
[[gnu::always_inline]] inline Lanes keptLanes(const GsDrawState& prim, Lanes alphaMask) {
  // keptBits(prim, true), the mask broadcast from where it is stored.
  const Lanes frameMask = lanes::broadcast(prim.fbmsk);
  const Lanes kept = prim.fb24 ? lanes::either(frameMask, lanes::constant<kAlphaBits>()) : frameMask;
  return lanes::either(kept, lanes::without(lanes::constant<kAlphaBits>(), alphaMask));
}

// The colour stage of a group before its stores: every destination of the
// lanes on in m.live is read, and the destination alpha test narrows m.live.
template <typename Frame, bool Blend>
[[gnu::always_inline]] inline FrameLanes<Frame> outputColourLanes(const u32* words, const GsDrawState& prim,
                                                           const RowAddress::Half& frame, int x, ColourLanes s,
                                                           LaneMasks& m) {
  const Lanes address = lanes::addresses(frame, x);
  typename Frame::Held held;
  const Lanes dst = Frame::readLanes(words, address, x, m.live, held);
  if (prim.date) {
    // DATM (one bit) names the alpha bit that passes: set, or clear.
    const Lanes alphaSet = _mm256_srai_epi32(dst, 31);
    m.live = prim.datm ? lanes::both(m.live, alphaSet) : lanes::without(m.live, alphaSet);
  }
  if constexpr (Blend) {
    const ColourLanes blended = blendLanes<Frame>(prim, s, dst, Frame::channelLanes(dst, held));
    if (prim.pabe) {
      // Each lane on its own source alpha: bit 7 clear keeps the unblended colour.
      const Lanes top = lanes::constant<kAlphaTopBit>();
      const Lanes gate = lanes::equal(lanes::both(s.A, top), top);
      s = {lanes::select(gate, blended.R, s.R), lanes::select(gate, blended.G, s.G),
           lanes::select(gate, blended.B, s.B), s.A};
    } else {
      s = blended;
    }
  }
  // finishColour's merge with the destination under keep, by the frame access:
  // now, or with the stores.
  const Lanes keep = keptLanes(prim, m.alpha);
  return {address, Frame::mergeLanes(packColourLanes<Blend>(prim, s), keep, dst), keep, held};
}

// The stores of the lanes on in mask, lowest first (Frame::storeLanes), their
// count added to written. The lanes are different pixels of one row: no two
// addresses coincide.
template <typename Frame>
[[gnu::always_inline]] inline void storeColourLanes(u32* words, const FrameLanes<Frame>& f, Lanes mask, u64& written) {
  Frame::storeLanes(words, f.address, f.word, f.keep, f.held, mask);
  written += static_cast<u32>(std::popcount(lanes::bitsOf(mask)));
}
