#include "gs/gpu/primitive_rects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHalfTexel = 0.5;  // linear filtering reads the neighbour too

// One axis of the texel rectangle from the coordinates' range [low, high].
void texelAxis(double low, double high, u32 mode, bool linear, s32 size, s32& first, s32& last) {
  first = 0, last = size - 1;
  if (mode != kWrapRepeat && mode != kWrapClamp) return;
  low -= kTexelEdgeMargin, high += kTexelEdgeMargin;
  if (mode == kWrapRepeat && (low < 0 || high >= size)) return;
  const double h = linear ? kHalfTexel : 0;
  first = static_cast<s32>(std::clamp(std::floor(low - h), 0.0, size - 1.0));
  last = static_cast<s32>(std::clamp(std::floor(high + h), 0.0, size - 1.0));
}

bool intersect(const PixelRect& a, const PixelRect& b) {
  return std::max(a.x0, b.x0) <= std::min(a.x1, b.x1) && std::max(a.y0, b.y0) <= std::min(a.y1, b.y1);
}

u32 vertexCount(GsPrimitiveKind kind) {
  switch (kind) {
    case GsPrimitiveKind::kPoint: return 1;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
    case GsPrimitiveKind::kSprite: return 2;
    default: return 3;
  }
}

}  // namespace

PixelRect pixelRect(const GsPrimitive& p) {
  const u32 n = vertexCount(p.kind);
  s32 minX = p.v[0].x, maxX = p.v[0].x, minY = p.v[0].y, maxY = p.v[0].y;
  for (u32 i = 1; i < n; ++i) {
    minX = std::min(minX, p.v[i].x), maxX = std::max(maxX, p.v[i].x);
    minY = std::min(minY, p.v[i].y), maxY = std::max(maxY, p.v[i].y);
  }
  PixelRect r{std::max(p.sx0, floorPixel(minX)), std::max(p.sy0, floorPixel(minY)), std::min(p.sx1, ceilPixel(maxX)),
              std::min(p.sy1, ceilPixel(maxY))};
  if (n >= 2 && p.kind != GsPrimitiveKind::kLine && p.kind != GsPrimitiveKind::kLineStrip) {
    r.x0 = std::max(r.x0, ceilPixel(minX)), r.y0 = std::max(r.y0, ceilPixel(minY));
    r.x1 = std::min(r.x1, ceilPixel(maxX) - 1), r.y1 = std::min(r.y1, ceilPixel(maxY) - 1);
  }
  return r;
}

PixelRect texelRect(const GsPrimitive& p) {
  const PixelRect whole{0, 0, p.tw - 1, p.th - 1};
  const u32 n = vertexCount(p.kind);
  double u[3], v[3];
  for (u32 i = 0; i < n; ++i) {
    if (p.fst) {
      u[i] = p.v[i].U / kSubTexels, v[i] = p.v[i].V / kSubTexels;
    } else {
      if (!(p.v[i].Q > 0)) return whole;
      u[i] = p.v[i].S / p.v[i].Q * p.tw, v[i] = p.v[i].T / p.v[i].Q * p.th;
    }
  }
  const PixelRect pixels = pixelRect(p);
  if (p.kind == GsPrimitiveKind::kSprite && pixels.x0 <= pixels.x1 && pixels.y0 <= pixels.y1 &&
      p.v[0].x != p.v[1].x && p.v[0].y != p.v[1].y) {
    // The coordinates at the first and last pixel drawn.
    auto at = [](double c0, double c1, s32 x0, s32 x1, s32 pixel) {
      return c0 + (pixel * kSubTexels - x0) * (c1 - c0) / (x1 - x0);
    };
    const double u0 = at(u[0], u[1], p.v[0].x, p.v[1].x, pixels.x0), u1 = at(u[0], u[1], p.v[0].x, p.v[1].x, pixels.x1);
    const double v0 = at(v[0], v[1], p.v[0].y, p.v[1].y, pixels.y0), v1 = at(v[0], v[1], p.v[0].y, p.v[1].y, pixels.y1);
    u[0] = u0, u[1] = u1, v[0] = v0, v[1] = v1;
  }
  const double uLow = *std::min_element(u, u + n), uHigh = *std::max_element(u, u + n);
  const double vLow = *std::min_element(v, v + n), vHigh = *std::max_element(v, v + n);
  PixelRect r;
  texelAxis(uLow, uHigh, p.wms, p.linear, p.tw, r.x0, r.x1);
  texelAxis(vLow, vHigh, p.wmt, p.linear, p.th, r.y0, r.y1);
  return r;
}

bool textureOverlapsTarget(const GsPrimitive& p, const PixelRect& rect) {
  const GsBuffer texture{p.tbp, p.tbw, p.tpsm};
  const PixelRect texels = texelRect(p);
  auto overlaps = [&](const GsBuffer& target) {
    if (target.bp != texture.bp || target.bw != texture.bw || target.psm != texture.psm)
      return pageMask(target, rect).intersects(pageMask(texture, texels));
    return intersect(rect, texels);
  };
  if (overlaps({p.fbp, p.fbw, p.fpsm})) return true;
  return p.ztest && overlaps({p.zbp, p.fbw, p.zpsm});
}
