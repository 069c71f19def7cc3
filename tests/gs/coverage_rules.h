#pragma once
// The coverage rule of triangles as the golden pictures apply it, from the
// rule alone: a pixel's top-left corner (X, Y in 12.4 units) is inside when it
// lies on the inner side of all three edges, or on an edge that is a top edge
// (horizontal, inside below) or a left edge (inside to its right); clockwise
// and counter-clockwise alike.
#include "gs/gs_primitive.h"

namespace testing_support {

struct EdgePoint {
  s64 x, y;  // 12.4
};

inline bool insideTriangle(const EdgePoint (&v)[3], s64 X, s64 Y) {
  const s64 area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
  if (area == 0) return false;
  for (int k = 0; k < 3; ++k) {
    const EdgePoint& from = v[(k + 1) % 3];
    const EdgePoint& to = v[(k + 2) % 3];
    // Cross product of the edge with the corner, signed so that the inside is positive.
    s64 e = (to.x - from.x) * (Y - from.y) - (to.y - from.y) * (X - from.x);
    if (area < 0) e = -e;
    if (e > 0) continue;
    if (e < 0) return false;
    // On the edge: the inside's direction from it decides.
    const s64 ex = to.x - from.x, ey = to.y - from.y;
    const s64 inwardY = area > 0 ? ex : -ex;  // inward normal (-ey, ex) for positive area
    const s64 inwardX = area > 0 ? -ey : ey;
    const bool top = ey == 0 && inwardY > 0;
    const bool left = inwardX > 0;
    if (!top && !left) return false;
  }
  return true;
}

inline bool insideTriangle(const GsVertex* v, s64 X, s64 Y) {
  const EdgePoint points[3] = {{v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y}};
  return insideTriangle(points, X, Y);
}

}  // namespace testing_support
