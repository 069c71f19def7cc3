#pragma once
// A model of the graphics card's rasteriser for the test kit's device, from
// the published rules of Direct3D 11: vertex positions snapped to 16.8 fixed
// point, a sample covered when its centre lies inside the triangle, a centre
// on an edge only when that is a top edge (horizontal, the interior below) or
// a left edge. Covered samples go to the pixel program in primitive order,
// which is what a rasterizer-ordered view guarantees for overlapping samples.
#include <algorithm>
#include <cmath>
#include <span>

#include "common/types.h"

namespace testing_support {

struct SnappedPoint {
  s64 x, y;  // 1/256 of a sample
};

inline constexpr s64 kSnapUnits = 256;

inline SnappedPoint snapped(float x, float y) {
  return {static_cast<s64>(std::nearbyint(static_cast<double>(x) * kSnapUnits)),
          static_cast<s64>(std::nearbyint(static_cast<double>(y) * kSnapUnits))};
}

// Calls covered(sx, sy) for each sample of the triangle inside the viewport
// of `side` x `side` samples.
template <typename Covered>
void rasteriseTriangle(SnappedPoint a, SnappedPoint b, SnappedPoint c, s64 side, Covered covered) {
  auto edge = [](SnappedPoint from, SnappedPoint to, s64 px, s64 py) {
    return (to.x - from.x) * (py - from.y) - (to.y - from.y) * (px - from.x);
  };
  s64 area = edge(a, b, c.x, c.y);
  if (area == 0) return;
  if (area < 0) std::swap(b, c);  // clockwise on the screen, y down
  // A centre on an edge counts for top and left edges only.
  auto owns = [](SnappedPoint from, SnappedPoint to) { return (to.y == from.y && to.x > from.x) || to.y < from.y; };
  const bool own0 = owns(a, b), own1 = owns(b, c), own2 = owns(c, a);
  const s64 minX = std::max<s64>(0, (std::min({a.x, b.x, c.x}) - kSnapUnits / 2) / kSnapUnits);
  const s64 maxX = std::min<s64>(side - 1, (std::max({a.x, b.x, c.x}) + kSnapUnits / 2) / kSnapUnits);
  const s64 minY = std::max<s64>(0, (std::min({a.y, b.y, c.y}) - kSnapUnits / 2) / kSnapUnits);
  const s64 maxY = std::min<s64>(side - 1, (std::max({a.y, b.y, c.y}) + kSnapUnits / 2) / kSnapUnits);
  for (s64 sy = minY; sy <= maxY; ++sy) {
    const s64 py = sy * kSnapUnits + kSnapUnits / 2;
    for (s64 sx = minX; sx <= maxX; ++sx) {
      const s64 px = sx * kSnapUnits + kSnapUnits / 2;
      const s64 e0 = edge(a, b, px, py), e1 = edge(b, c, px, py), e2 = edge(c, a, px, py);
      if ((e0 > 0 || (e0 == 0 && own0)) && (e1 > 0 || (e1 == 0 && own1)) && (e2 > 0 || (e2 == 0 && own2)))
        covered(static_cast<u32>(sx), static_cast<u32>(sy));
    }
  }
}

}  // namespace testing_support
