#include "gs/gpu/gs_prim_rects.h"

#include <immintrin.h>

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

// The first and last texel of one axis. Returned by value, so that the
// rectangle is put together in registers: written through references, its
// halves were stored word by word and read back as pairs, which waits for
// the stores.
struct TexelRange {
  s32 first, last;
};

// One axis of the texel range: [low, high] in texels of a texture `size`
// texels across, by its wrap mode.
[[gnu::always_inline]] inline TexelRange texelAxis(float low, float high, s32 size, u32 mode, bool linear) {
  const TexelRange whole{0, size - 1};
  if (mode > 1) return whole;  // region modes read anywhere in their bounds
  low -= kTexelMargin;
  high += kTexelMargin;
  const bool inside = low >= 0.0f && high < static_cast<float>(size);
  if (mode == 0 && !inside) return whole;
  const float h = linear ? kFilterReach : 0.0f;
  const auto clampTexel = [size](float t) {
    if (!(t > 0.0f)) return 0;
    return t >= static_cast<float>(size - 1) ? size - 1 : static_cast<s32>(t);
  };
  return {clampTexel(std::floor(low - h)), clampTexel(std::floor(high + h))};
}

// The texel coordinates of a primitive's vertices, u in lanes 0-2 and v in
// lanes 4-6 (the others repeat vertex 0), S and T divided by Q for all
// vertices at once. False when one of the n vertices has Q <= 0.
bool texelCoordinates(const GsPrimitive& prim, u32 n, float (&uv)[8]) {
  const auto vertex = [&](u32 i) -> const GsVertex& { return prim.v[i < n ? i : 0]; };
  const GsVertex& a = vertex(0);
  const GsVertex& b = vertex(1);
  const GsVertex& c = vertex(2);
  if (prim.fst) {
    const auto f = [](u32 sixteenths) { return static_cast<float>(sixteenths) / kSubpixels; };
    _mm256_storeu_ps(uv, _mm256_setr_ps(f(a.U), f(b.U), f(c.U), f(a.U), f(a.V), f(b.V), f(c.V), f(a.V)));
    return true;
  }
  const __m256 q = _mm256_setr_ps(a.Q, b.Q, c.Q, a.Q, a.Q, b.Q, c.Q, a.Q);
  if (_mm256_movemask_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_GT_OQ)) != 0xFF) return false;
  const __m256 st = _mm256_setr_ps(a.S, b.S, c.S, a.S, a.T, b.T, c.T, a.T);
  const float tw = static_cast<float>(prim.tw), th = static_cast<float>(prim.th);
  _mm256_storeu_ps(uv, _mm256_mul_ps(_mm256_div_ps(st, q), _mm256_setr_ps(tw, tw, tw, tw, th, th, th, th)));
  return true;
}

// The smallest and the largest of three coordinates as std::min_element and
// std::max_element find them (NaN only when the first is NaN), without a
// loop: the lanes past a primitive's vertices repeat the first, which
// changes neither.
float firstSmallest(const float* c) {
  float smallest = c[0];
  smallest = c[1] < smallest ? c[1] : smallest;
  return c[2] < smallest ? c[2] : smallest;
}
float firstLargest(const float* c) {
  float largest = c[0];
  largest = largest < c[1] ? c[1] : largest;
  return largest < c[2] ? c[2] : largest;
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
  float uv[8];
  if (n == 0 || !texelCoordinates(prim, n, uv)) return {0, 0, prim.tw - 1, prim.th - 1};
  const float* u = uv;
  const float* v = uv + 4;
  float u0 = firstSmallest(u), u1 = firstLargest(u);
  float v0 = firstSmallest(v), v1 = firstLargest(v);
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
  const TexelRange x = texelAxis(u0, u1, prim.tw, prim.wms, prim.linear != 0);
  const TexelRange y = texelAxis(v0, v1, prim.th, prim.wmt, prim.linear != 0);
  return {x.first, y.first, x.last, y.last};
}
