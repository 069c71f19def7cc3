#pragma once
// The pixels of a GS line and their values, as both renderers draw them: one
// point per pixel of the longer axis, each rounded to the nearest pixel
// (halves away from zero), its values interpolated in float and truncated.
// The CPU rasteriser shades each point at once; the graphics-card renderer
// turns each into a primitive of one pixel.
#include <algorithm>
#include <cmath>

#include "gs/gs_primitive.h"
#include "gs/gs_raster.h"

// Calls wantRow(y) for each point's row and, where it returns true,
// visit(x, y, values), in order from p0 to p1. Without IIP the colour is p1's.
template <typename WantRow, typename Visit>
void walkLine(const GsVertex& p0, const GsVertex& p1, bool iip, WantRow wantRow, Visit visit) {
  constexpr float kSubpixels = 16.0f;
  const float x0 = static_cast<float>(p0.x) / kSubpixels, y0 = static_cast<float>(p0.y) / kSubpixels;
  const float dx = static_cast<float>(p1.x) / kSubpixels - x0;
  const float dy = static_cast<float>(p1.y) / kSubpixels - y0;
  const int n = std::max(static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))), 1);
  auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
  auto lerpU = [&](u32 a, u32 b, float f) { return lerp(static_cast<float>(a), static_cast<float>(b), f); };
  for (int i = 0; i <= n; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(n);
    const int y = static_cast<int>(std::lroundf(dy * f + y0));
    if (!wantRow(y)) continue;
    const int x = static_cast<int>(std::lroundf(dx * f + x0));
    PixelValues v;
    // At the top of the range the float can reach 2^32, past any u32: the
    // depth saturates at 0xFFFFFFFF.
    v.z = truncToU32(lerpU(p0.z, p1.z, f));
    v.S = lerp(p0.S, p1.S, f);
    v.T = lerp(p0.T, p1.T, f);
    v.Q = lerp(p0.Q, p1.Q, f);
    v.U = truncToInt(lerpU(p0.U, p1.U, f));
    v.V = truncToInt(lerpU(p0.V, p1.V, f));
    v.fog = static_cast<u8>(truncToInt(lerpU(p0.fog, p1.fog, f)));
    if (iip) {
      v.R = truncToInt(lerpU(p0.R, p1.R, f));
      v.G = truncToInt(lerpU(p0.G, p1.G, f));
      v.B = truncToInt(lerpU(p0.B, p1.B, f));
      v.A = truncToInt(lerpU(p0.A, p1.A, f));
    } else {
      v.R = p1.R;
      v.G = p1.G;
      v.B = p1.B;
      v.A = p1.A;
    }
    visit(x, y, v);
  }
}
