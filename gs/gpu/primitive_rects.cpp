#include "gs/gpu/primitive_rects.h"

#include <algorithm>

namespace {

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
