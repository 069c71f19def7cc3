#pragma once
// The texture function on eight lanes: applyTextureFunction
// (texture_function.h) of each lane's texel and shaded colour, TFX and TCC
// switched once for the group, every lane computed whether it is drawn or not.
#include <immintrin.h>

#include "gs/gs_primitive.h"
#include "gs/pixel/texture_function.h"

// colour: R, G, B, A lanes (each 0..255), the shaded colour in, the source
// colour out.
template <typename ColourLanes>
inline void applyTextureFunctionLanes(const GsPrimitive& prim, __m256i texel, ColourLanes& colour) {
  using namespace texture_function;
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i rt = _mm256_and_si256(texel, byte);
  const __m256i gt = _mm256_and_si256(_mm256_srli_epi32(texel, 8), byte);
  const __m256i bt = _mm256_and_si256(_mm256_srli_epi32(texel, 16), byte);
  const __m256i at = _mm256_srli_epi32(texel, 24);
  // Both factors lie in 0..255, so the 16-bit multiply of the low halves
  // gives the whole product (at most 65025) and the high halves give 0.
  auto product = [](__m256i t, __m256i v) { return _mm256_srli_epi32(_mm256_mullo_epi16(t, v), 7); };
  auto saturate = [&](__m256i c) { return _mm256_min_epi32(c, byte); };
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
