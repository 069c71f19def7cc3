// Sprites: axis-aligned rectangles sampled at pixel corners. A sprite covers
// the pixels whose top-left corner lies at or after its first edge and before
// its second; its colour, depth, Q and fog are the second vertex's.
#include <algorithm>

#include "gs/gs.h"

namespace {

// Depths above this cannot be carried exactly by the span path's double
// interpolation of a float plane, so such sprites go pixel by pixel.
constexpr u32 kSpanDepthLimit = 0xFFFFFF00;

constexpr int firstPixel(s32 subpixels) { return (subpixels + 15) >> 4; }

}  // namespace

void Gs::drawSprite(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, BandRows band) {
  const GsVertex& left = p0.x <= p1.x ? p0 : p1;
  const GsVertex& right = p0.x <= p1.x ? p1 : p0;
  const GsVertex& top = p0.y <= p1.y ? p0 : p1;
  const GsVertex& bottom = p0.y <= p1.y ? p1 : p0;
  const s32 xmin = left.x, xmax = right.x, ymin = top.y, ymax = bottom.y;

  const int c0 = std::max(firstPixel(xmin), prim.sx0);
  const int c1 = std::min(prim.sx1 + 1, firstPixel(xmax)) - 1;
  const int r0 = std::max({firstPixel(ymin), prim.sy0, band.first});
  const int r1 = std::min(std::min(prim.sy1 + 1, firstPixel(ymax)) - 1, band.last);
  if (c0 > c1 || r0 > r1) return;

  // Texture coordinates step per pixel along x (S, U) and per row down (T, V).
  auto step = [](float from, float to, s32 width) {
    return width == 0 ? 0.0f : (to - from) * 16.0f / static_cast<float>(width);
  };
  const float dS = step(left.S, right.S, xmax - xmin);
  const float dU = step(static_cast<float>(left.U), static_cast<float>(right.U), xmax - xmin);
  const float dT = step(top.T, bottom.T, ymax - ymin);
  const float dV = step(static_cast<float>(top.V), static_cast<float>(bottom.V), ymax - ymin);
  const float s0 = left.S + static_cast<float>(c0 * 16 - xmin) * dS / 16.0f;
  const float u0 = static_cast<float>(left.U) + static_cast<float>(c0 * 16 - xmin) * dU / 16.0f;

  for (int r = r0; r <= r1; ++r) {
    const float t = top.T + static_cast<float>(r * 16 - top.y) / 16.0f * dT;
    const float v = static_cast<float>(top.V) + static_cast<float>(r * 16 - top.y) / 16.0f * dV;
    if (p1.z > kSpanDepthLimit) {
      RowAddress row;
      makeRowAddress(&row, prim, static_cast<u32>(r));
      float s = s0, u = u0;
      for (int x = c0; x <= c1; ++x, s += dS, u += dU) {
        prim.pixelFunction(this, &prim, &row, x, p1.z, p1.R, p1.G, p1.B, p1.A, s, t, p1.Q, truncToInt(u),
                           truncToInt(v), p1.fog);
      }
      continue;
    }
    SpanStart start{};
    start.z = static_cast<double>(p1.z);
    start.R = p1.R;
    start.G = p1.G;
    start.B = p1.B;
    start.A = p1.A;
    start.S = s0;
    start.T = t;
    start.Q = p1.Q;
    start.dS = dS;
    start.U = u0;
    start.V = v;
    start.dU = dU;
    start.fog = p1.fog;
    prim.spanFunction(this, &prim, r, c0, c1, &start, &p1);
  }
}
