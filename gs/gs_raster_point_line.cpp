// Points and lines: single pixels through the record's per-pixel function.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gs/gs.h"

void Gs::drawPoint(const GsPrimitive& prim, int x, int y, const PixelValues& v) {
  if (x < prim.sx0 || x > prim.sx1 || y < prim.sy0 || y > prim.sy1) return;
  RowAddress row;
  makeRowAddress(&row, prim, static_cast<u32>(y));
  prim.pixelFunction(this, &prim, &row, x, v.z, v.R, v.G, v.B, v.A, v.S, v.T, v.Q, v.U, v.V, v.fog);
}

// A line is a run of points, one per pixel of its longer axis, each rounded to
// the nearest pixel; its values are interpolated in float and truncated.
void Gs::drawLine(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, BandRows band) {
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
    if (!band.contains(y)) continue;
    const int x = static_cast<int>(std::lroundf(dx * f + x0));
    PixelValues v;
    // At the top of the range the float can reach 2^32, past any u32.
    v.z = truncToU32(lerpU(p0.z, p1.z, f));
    v.S = lerp(p0.S, p1.S, f);
    v.T = lerp(p0.T, p1.T, f);
    v.Q = lerp(p0.Q, p1.Q, f);
    v.U = truncToInt(lerpU(p0.U, p1.U, f));
    v.V = truncToInt(lerpU(p0.V, p1.V, f));
    v.fog = static_cast<u8>(truncToInt(lerpU(p0.fog, p1.fog, f)));
    if (prim.iip) {
      v.R = truncToInt(lerpU(p0.R, p1.R, f));
      v.G = truncToInt(lerpU(p0.G, p1.G, f));
      v.B = truncToInt(lerpU(p0.B, p1.B, f));
      v.A = truncToInt(lerpU(p0.A, p1.A, f));
    } else {  // flat: the second vertex's colour
      v.R = p1.R;
      v.G = p1.G;
      v.B = p1.B;
      v.A = p1.A;
    }
    drawPoint(prim, x, y, v);
  }
}

void Gs::drawRecord(const GsPrimitive& prim, BandRows band) {
  const GsVertex* v = prim.v;
  switch (prim.kind) {
    case GsPrimitiveKind::kPoint: {
      // The vertex rounded to the nearest pixel.
      const int y = (v[0].y + 8) >> 4;
      if (!band.contains(y)) return;
      const PixelValues values{v[0].z,   v[0].R, v[0].G, v[0].B,
                               v[0].A,   v[0].S, v[0].T, v[0].Q,
                               static_cast<int>(v[0].U), static_cast<int>(v[0].V), v[0].fog};
      drawPoint(prim, (v[0].x + 8) >> 4, y, values);
      return;
    }
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip: drawLine(prim, v[0], v[1], band); return;
    case GsPrimitiveKind::kSprite: drawSprite(prim, v[0], v[1], band); return;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan: drawTriangle(prim, v[0], v[1], v[2], band); return;
    case GsPrimitiveKind::kUndefined: return;
  }
}
