#pragma once
// The texture function on eight lanes: applyTextureFunction
// (texture_function.h) of each lane's texel and shaded colour, TFX and TCC
// switched once for the group, every lane computed whether it is drawn or not.
#include "gs/gs_primitive.h"
#include "gs/pixel/lane_conversions.h"
#include "gs/pixel/texture_function.h"

// colour: the shaded colour in (each channel 0..255), the source colour out.
[[gnu::always_inline]] inline void applyTextureFunctionLanes(const GsPrimitive& prim, Lanes texel,
                                                             ColourLanes& colour) {
  using namespace texture_function;
  const Lanes byte = lanes::constant<0xFF>();
  const Lanes rt = lanes::both(texel, byte);
  const Lanes gt = lanes::both(_mm256_srli_epi32(texel, 8), byte);
  const Lanes bt = lanes::both(_mm256_srli_epi32(texel, 16), byte);
  const Lanes at = _mm256_srli_epi32(texel, 24);
  // Both factors lie in 0..255, so the 16-bit multiply of the low halves
  // gives the whole product (at most 65025) and the high halves give 0.
  auto product = [](Lanes t, Lanes v) { return _mm256_srli_epi32(_mm256_mullo_epi16(t, v), 7); };
  auto saturate = [&](Lanes c) { return _mm256_min_epi32(c, byte); };
  auto& [R, G, B, A] = colour;
  const bool tcc = prim.tcc != 0;
  switch (prim.tfx) {
    case kModulate:
      R = saturate(product(rt, R));
      G = saturate(product(gt, G));
      B = saturate(product(bt, B));
      if (tcc) A = saturate(product(at, A));
      return;
    case kDecal:
      R = rt;
      G = gt;
      B = bt;
      if (tcc) A = at;
      return;
    default:
      // HIGHLIGHT and HIGHLIGHT2: the shaded alpha added to every colour channel.
      R = saturate(_mm256_add_epi32(product(rt, R), A));
      G = saturate(_mm256_add_epi32(product(gt, G), A));
      B = saturate(_mm256_add_epi32(product(bt, B), A));
      if (tcc) A = prim.tfx == kHighlight ? saturate(_mm256_add_epi32(at, A)) : at;
      return;
  }
}
