#include "gs/gpu/gs_prim_rects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr s32 kSubpixels = 16;
constexpr float kTexelMargin = 0.05f;
constexpr float kFilterReach = 0.5f;

s32 floorPixel(s32 subpixels) { return subpixels >> 4; }
s32 ceilPixel(s32 subpixels) { return (subpixels + kSubpixels - 1) >> 4; }

u32 vertexCount(GsPrimitiveKind kind) {
  switch (kind) {
    case GsPrimitiveKind::kPoint: return 1;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
    case GsPrimitiveKind::kSprite: return 2;
    case GsPrimitiveKind::kUndefined: return 0;
    default: return 3;
  }
}

bool hasArea(GsPrimitiveKind kind) {
  return kind != GsPrimitiveKind::kPoint && kind != GsPrimitiveKind::kLine && kind != GsPrimitiveKind::kLineStrip;
}

struct Extent {
  s32 minX, maxX, minY, maxY;  // subpixels
};

Extent extentOf(const GsPrimitive& p, u32 n) {
  Extent e{p.v[0].x, p.v[0].x, p.v[0].y, p.v[0].y};
  for (u32 i = 1; i < n; ++i) {
    e.minX = std::min(e.minX, p.v[i].x);
    e.maxX = std::max(e.maxX, p.v[i].x);
    e.minY = std::min(e.minY, p.v[i].y);
    e.maxY = std::max(e.maxY, p.v[i].y);
  }
  return e;
}

PixelRect cutToScissor(const GsPrimitive& p, PixelRect r) {
  r.x0 = std::max(r.x0, p.sx0);
  r.y0 = std::max(r.y0, p.sy0);
  r.x1 = std::min(r.x1, p.sx1);
  r.y1 = std::min(r.y1, p.sy1);
  return r;
}

// One axis of the texel range: [low, high] in texels of a texture `size`
// texels across, by its wrap mode.
void texelAxis(float low, float high, s32 size, u32 mode, bool linear, s32& first, s32& last) {
  first = 0;
  last = size - 1;
  if (mode > 1) return;  // region modes read anywhere in their bounds
  low -= kTexelMargin;
  high += kTexelMargin;
  const bool inside = low >= 0.0f && high < static_cast<float>(size);
  if (mode == 0 && !inside) return;
  const float h = linear ? kFilterReach : 0.0f;
  const auto clampTexel = [size](float t) {
    if (!(t > 0.0f)) return 0;
    return t >= static_cast<float>(size - 1) ? size - 1 : static_cast<s32>(t);
  };
  first = clampTexel(std::floor(low - h));
  last = clampTexel(std::floor(high + h));
}

}  // namespace

PixelRect boundingRect(const GsPrimitive& prim) {
  const u32 n = vertexCount(prim.kind);
  if (n == 0) return {};
  const Extent e = extentOf(prim, n);
  return cutToScissor(prim, {floorPixel(e.minX), floorPixel(e.minY), ceilPixel(e.maxX), ceilPixel(e.maxY)});
}

PixelRect pixelRect(const GsPrimitive& prim) {
  PixelRect r = boundingRect(prim);
  if (vertexCount(prim.kind) == 0 || !hasArea(prim.kind)) return r;
  const Extent e = extentOf(prim, vertexCount(prim.kind));
  r.x0 = std::max(r.x0, ceilPixel(e.minX));
  r.y0 = std::max(r.y0, ceilPixel(e.minY));
  r.x1 = std::min(r.x1, ceilPixel(e.maxX) - 1);
  r.y1 = std::min(r.y1, ceilPixel(e.maxY) - 1);
  return r;
}

PixelRect texelRect(const GsPrimitive& prim, const PixelRect& pixels) {
  const u32 n = vertexCount(prim.kind);
  float u[3], v[3];
  for (u32 i = 0; i < n; ++i) {
    const GsVertex& p = prim.v[i];
    if (prim.fst) {
      u[i] = static_cast<float>(p.U) / kSubpixels;
      v[i] = static_cast<float>(p.V) / kSubpixels;
    } else {
      if (!(p.Q > 0.0f)) return {0, 0, prim.tw - 1, prim.th - 1};
      u[i] = p.S / p.Q * static_cast<float>(prim.tw);
      v[i] = p.T / p.Q * static_cast<float>(prim.th);
    }
  }
  if (n == 0) return {0, 0, prim.tw - 1, prim.th - 1};
  float u0 = *std::min_element(u, u + n), u1 = *std::max_element(u, u + n);
  float v0 = *std::min_element(v, v + n), v1 = *std::max_element(v, v + n);
  const GsVertex& a = prim.v[0];
  const GsVertex& b = prim.v[1];
  if (prim.kind == GsPrimitiveKind::kSprite && pixels.x0 <= pixels.x1 && pixels.y0 <= pixels.y1 && a.x != b.x &&
      a.y != b.y) {
    // The coordinate interpolated to the first and last pixel drawn.
    const auto at = [](float c0, float c1, s32 p0, s32 p1, s32 pixel) {
      return c0 + (c1 - c0) * (static_cast<float>(pixel * kSubpixels - p0) / static_cast<float>(p1 - p0));
    };
    const float ua = at(u[0], u[1], a.x, b.x, pixels.x0), ub = at(u[0], u[1], a.x, b.x, pixels.x1);
    const float va = at(v[0], v[1], a.y, b.y, pixels.y0), vb = at(v[0], v[1], a.y, b.y, pixels.y1);
    u0 = std::min(ua, ub), u1 = std::max(ua, ub), v0 = std::min(va, vb), v1 = std::max(va, vb);
  }
  PixelRect r;
  texelAxis(u0, u1, prim.tw, prim.wms, prim.linear != 0, r.x0, r.x1);
  texelAxis(v0, v1, prim.th, prim.wmt, prim.linear != 0, r.y0, r.y1);
  return r;
}
