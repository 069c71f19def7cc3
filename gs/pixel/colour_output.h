#pragma once
// The end of the pipeline for one pixel: destination read, destination alpha
// test, blend with the PABE gate, COLCLAMP, FBA, the RGB-only and frame-mask
// merges, the store and its count.
#include <algorithm>

#include "gs/gs_draw_registers.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/alpha_test.h"
#include "gs/pixel/source_colour.h"

inline constexpr u32 kAlphaBits = 0xFF000000;
// A PSMCT24 frame has no alpha: the blend reads its destination alpha as 1.0.
inline constexpr s32 kPsmct24DestinationAlpha = 0x80;
inline constexpr s32 kAlphaTopBit = 0x80;  // PABE gate, FBA

// Blend input A, B or D by its selector: the source channel, the
// destination's, or 0 (selector 3 as 2).
constexpr s32 blendInput(u32 selector, s32 cs, s32 cd) {
  return selector == Alpha::kCs ? cs : selector == Alpha::kCd ? cd : 0;
}

// ((A - B) x C >> 7) + D for one channel, signed; the shift rounds a negative
// product toward minus infinity, with nothing added before it, so the result
// lies in -509..763.
constexpr s32 blendChannel(const GsDrawState& prim, s32 cs, s32 cd, s32 c) {
  return ((blendInput(prim.blendA, cs, cd) - blendInput(prim.blendB, cs, cd)) * c >> 7) +
         blendInput(prim.blendD, cs, cd);
}

// R, G, B blended with the destination word; the alpha is never blended.
constexpr SourceColour blend(const GsDrawState& prim, SourceColour s, u32 dst) {
  const s32 ad = prim.fb24 ? kPsmct24DestinationAlpha : static_cast<s32>(dst >> 24);
  const s32 c = prim.blendC == Alpha::kAs ? s.A : prim.blendC == Alpha::kAd ? ad : prim.fix;
  return {blendChannel(prim, s.R, static_cast<s32>(dst & 0xFF), c),
          blendChannel(prim, s.G, static_cast<s32>((dst >> 8) & 0xFF), c),
          blendChannel(prim, s.B, static_cast<s32>((dst >> 16) & 0xFF), c), s.A};
}

// COLCLAMP clamps a channel to 0..255; without it the low byte stays (-1 is 255).
constexpr u32 clampChannel(bool colclamp, s32 v) {
  return static_cast<u32>(colclamp ? std::clamp(v, 0, 255) : v) & 0xFF;
}

// The colour word of source colour s before any merge: COLCLAMP on R, G, B,
// FBA on A, packed.
constexpr u32 packColour(const GsDrawState& prim, const SourceColour& s) {
  const bool clamp = prim.colclamp != 0;
  const u32 a = static_cast<u32>(prim.fba ? s.A | kAlphaTopBit : s.A) & 0xFF;
  return clampChannel(clamp, s.R) | clampChannel(clamp, s.G) << 8 | clampChannel(clamp, s.B) << 16 | a << 24;
}

// The bits of the word that keep the destination's: the frame mask, and the
// alpha byte for PSMCT24 and for a pixel that may not write its alpha.
constexpr u32 keptBits(const GsDrawState& prim, bool writeAlpha) {
  return prim.fbmsk | (prim.fb24 || !writeAlpha ? kAlphaBits : 0);
}

// The word stored for source colour s over destination dst.
constexpr u32 finishColour(const GsDrawState& prim, const SourceColour& s, bool writeAlpha, u32 dst) {
  const u32 keep = keptBits(prim, writeAlpha);
  return (packColour(prim, s) & ~keep) | (dst & keep);
}

// The colour stage of one pixel at column x of the row's frame half. False when
// the destination alpha test drops the pixel: nothing is then stored, counted
// or depth-written. The word is stored and counted only with writeFb, even
// when the frame mask keeps every bit. Always inlined: as a call it costs the
// per-pixel function a fifth of its speed.
template <typename Frame, bool Blend>
[[gnu::always_inline]] inline bool outputColour(u32* words, const GsDrawState& prim, const RowAddress::Half& frame,
                                                u32 x, SourceColour s, const WriteFlags& flags) {
  const u32 address = frame.at(x);
  const u32 dst = Frame::read(words, address);
  if (prim.date && (dst >> 31) != prim.datm) return false;
  if constexpr (Blend) {
    if (!prim.pabe || (s.A & kAlphaTopBit)) s = blend(prim, s, dst);
  }
  const u32 word = finishColour(prim, s, flags.writeAlpha, dst);
  if (flags.writeFb) {
    Frame::write(words, address, word);
    ++pixelsWritten;
  }
  return true;
}
