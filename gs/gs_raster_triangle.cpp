// Triangles: pixels sampled at their top-left corners against three edge
// functions in 64-bit integers on the 12.4 positions, with the top-left rule
// deciding the pixels that lie exactly on an edge; one span per covered row,
// its attributes from planes through the three vertices.
#include <algorithm>
#include <cmath>

#include "gs/gs.h"

namespace {

constexpr s64 kSubpixels = 16;

// E(X, Y) = a X + b Y + c, positive inside; a pixel passes when E >= bias,
// bias 0 for an edge that owns its own points (top and left edges), else 1.
struct Edge {
  s64 a, b, c, bias;

  // From P to Q of a triangle whose doubled signed area has the given sign.
  static Edge make(const GsVertex& p, const GsVertex& q, bool positiveArea) {
    const s64 sign = positiveArea ? -1 : 1;
    const s64 dy = s64{q.y} - p.y, dx = s64{q.x} - p.x;
    Edge e;
    e.a = sign * dy;
    e.b = -sign * dx;
    e.c = -(e.a * p.x + e.b * p.y);
    const bool owns = positiveArea ? (q.y < p.y || (q.y == p.y && q.x > p.x)) : (q.y > p.y || (q.y == p.y && q.x < p.x));
    e.bias = owns ? 0 : 1;
    return e;
  }
};

// An attribute's value at P0 and its change per pixel in x and y.
struct Plane {
  float a0, ddx, ddy;
};

struct PlaneBasis {
  float dx1, dy1, dx2, dy2, j;

  Plane plane(float a0, float a1, float a2) const {
    // A sliver whose float determinant rounds to 0 gets flat planes rather
    // than infinite or undefined gradients.
    if (j == 0.0f) return {a0, 0.0f, 0.0f};
    return {a0, ((a1 - a0) * dy2 - (a2 - a0) * dy1) / j, ((a2 - a0) * dx1 - (a1 - a0) * dx2) / j};
  }
};

float f32(u32 v) { return static_cast<float>(v); }

}  // namespace

void Gs::drawTriangle(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, const GsVertex& p2,
                      BandRows band) {
  const s64 area = (s64{p1.x} - p0.x) * (s64{p2.y} - p0.y) - (s64{p2.x} - p0.x) * (s64{p1.y} - p0.y);
  if (area == 0) return;

  const s32 minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
  const s32 minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
  const int colFirst = std::max(prim.sx0, (minX + 15) >> 4);
  const int colLast = std::min(prim.sx1, (maxX - 1) >> 4);
  const int rowFirst = std::max({prim.sy0, (minY + 15) >> 4, band.first});
  const int rowLast = std::min({prim.sy1, (maxY - 1) >> 4, band.last});
  if (colFirst > colLast || rowFirst > rowLast) return;

  const bool positive = area > 0;
  const Edge edges[3] = {Edge::make(p1, p2, positive), Edge::make(p2, p0, positive), Edge::make(p0, p1, positive)};

  const float sub = static_cast<float>(kSubpixels);
  PlaneBasis basis;
  basis.dx1 = static_cast<float>(p1.x - p0.x) / sub;
  basis.dy1 = static_cast<float>(p1.y - p0.y) / sub;
  basis.dx2 = static_cast<float>(p2.x - p0.x) / sub;
  basis.dy2 = static_cast<float>(p2.y - p0.y) / sub;
  basis.j = basis.dx1 * basis.dy2 - basis.dx2 * basis.dy1;
  auto planeOf = [&](auto field) { return basis.plane(field(p0), field(p1), field(p2)); };
  const Plane z = planeOf([](const GsVertex& v) { return f32(v.z); });
  const Plane colour[4] = {planeOf([](const GsVertex& v) { return f32(v.R); }),
                           planeOf([](const GsVertex& v) { return f32(v.G); }),
                           planeOf([](const GsVertex& v) { return f32(v.B); }),
                           planeOf([](const GsVertex& v) { return f32(v.A); })};
  const Plane stq[3] = {planeOf([](const GsVertex& v) { return v.S; }), planeOf([](const GsVertex& v) { return v.T; }),
                        planeOf([](const GsVertex& v) { return v.Q; })};
  const Plane uv[2] = {planeOf([](const GsVertex& v) { return f32(v.U); }),
                       planeOf([](const GsVertex& v) { return f32(v.V); })};
  const Plane fog = planeOf([](const GsVertex& v) { return f32(v.fog); });
  const bool useStq = prim.tme && !prim.fst;
  const bool useUv = prim.tme && prim.fst;

  for (int row = rowFirst; row <= rowLast; ++row) {
    const s64 y = kSubpixels * row;
    s64 rowE[3];
    int first = colFirst, last = colLast;
    bool empty = false;
    // Closed-form bounds from each edge, then a few edge tests at each end.
    for (int k = 0; k < 3; ++k) {
      const Edge& e = edges[k];
      rowE[k] = e.b * y + e.c;  // E(0, row)
      if (e.a == 0) {
        empty = empty || rowE[k] < e.bias;  // a horizontal edge: the whole row or nothing
        continue;
      }
      // E(16 col, row) = 16 a col + E(0, row) crosses 0 here; the bound is
      // widened by one column for the rounding of the double division.
      const double cross = std::clamp(-static_cast<double>(rowE[k]) / static_cast<double>(kSubpixels * e.a),
                                      colFirst - 2.0, colLast + 2.0);
      if (e.a > 0) {
        first = std::max(first, static_cast<int>(std::floor(cross)) - 1);
      } else {
        last = std::min(last, static_cast<int>(std::ceil(cross)) + 1);
      }
    }
    if (empty) continue;
    auto inside = [&](int col) {
      const s64 x = kSubpixels * col;
      for (int k = 0; k < 3; ++k)
        if (edges[k].a * x + rowE[k] < edges[k].bias) return false;
      return true;
    };
    while (first <= last && !inside(first)) ++first;
    while (last >= first && !inside(last)) --last;
    if (first > last) continue;

    const float fx = static_cast<float>(first) - static_cast<float>(p0.x) / sub;
    const float fy = static_cast<float>(row) - static_cast<float>(p0.y) / sub;
    auto at = [&](const Plane& p) { return p.a0 + fx * p.ddx + fy * p.ddy; };
    SpanStart start;
    start.z = static_cast<double>(fx) * z.ddx + static_cast<double>(z.a0) + static_cast<double>(fy) * z.ddy;
    start.dz = z.ddx;
    start.R = prim.iip ? at(colour[0]) : 0.0f;
    start.G = prim.iip ? at(colour[1]) : 0.0f;
    start.B = prim.iip ? at(colour[2]) : 0.0f;
    start.A = prim.iip ? at(colour[3]) : 0.0f;
    start.dR = colour[0].ddx;
    start.dG = colour[1].ddx;
    start.dB = colour[2].ddx;
    start.dA = colour[3].ddx;
    start.S = useStq ? at(stq[0]) : 0.0f;
    start.T = useStq ? at(stq[1]) : 0.0f;
    start.Q = useStq ? at(stq[2]) : 0.0f;
    start.dS = stq[0].ddx;
    start.dT = stq[1].ddx;
    start.dQ = stq[2].ddx;
    start.U = useUv ? at(uv[0]) : 0.0f;
    start.V = useUv ? at(uv[1]) : 0.0f;
    start.dU = uv[0].ddx;
    start.dV = uv[1].ddx;
    start.fog = prim.fge ? at(fog) : 255.0f;
    start.dfog = fog.ddx;
    // A flat triangle takes the colour of its newest vertex.
    prim.spanFunction(this, &prim, row, first, last, &start, &p2);
  }
}
