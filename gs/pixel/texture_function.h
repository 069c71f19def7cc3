#pragma once
// The texture function: the texel colour combined with the pixel's shaded
// colour by TEX0.TFX, the texel's alpha taking part when TEX0.TCC is set. The
// result is the source colour the later stages work on. Every input channel
// is in 0..255; the products are shifted right by 7 (a shaded channel of 128
// keeps the texel's) without a rounding term and saturate at 255.
#include <algorithm>

#include "common/types.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/source_colour.h"

namespace texture_function {
inline constexpr u32 kModulate = 0;
inline constexpr u32 kDecal = 1;
inline constexpr u32 kHighlight = 2;
inline constexpr u32 kHighlight2 = 3;  // and any other value
}  // namespace texture_function

// colour: the shaded colour in, the source colour out.
inline void applyTextureFunction(const GsPrimitive& prim, u32 texel, SourceColour& colour) {
  using namespace texture_function;
  const int rt = static_cast<int>(texel & 0xFF);
  const int gt = static_cast<int>((texel >> 8) & 0xFF);
  const int bt = static_cast<int>((texel >> 16) & 0xFF);
  const int at = static_cast<int>(texel >> 24);
  const bool tcc = prim.tcc != 0;
  auto product = [](int t, int v) { return (t * v) >> 7; };
  auto& [R, G, B, A] = colour;
  switch (prim.tfx) {
    case kModulate:
      R = std::min(product(rt, R), 255);
      G = std::min(product(gt, G), 255);
      B = std::min(product(bt, B), 255);
      if (tcc) A = std::min(product(at, A), 255);
      return;
    case kDecal:
      R = rt;
      G = gt;
      B = bt;
      if (tcc) A = at;
      return;
    default: {
      // HIGHLIGHT and HIGHLIGHT2 add the shaded alpha to every colour channel;
      // HIGHLIGHT adds it to the texel's alpha too.
      R = std::min(product(rt, R) + A, 255);
      G = std::min(product(gt, G) + A, 255);
      B = std::min(product(bt, B) + A, 255);
      if (tcc) A = prim.tfx == kHighlight ? std::min(at + A, 255) : at;
      return;
    }
  }
}
