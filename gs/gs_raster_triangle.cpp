// Triangles: one span per covered row of the band, its attributes from planes
// through the three vertices.
#include <algorithm>

#include "gs/gs.h"
#include "gs/gs_triangle_shading.h"
#include "gs/gs_triangle_spans.h"

namespace {

using triangle_spans::Box;
using triangle_spans::Edge;

template <typename Spans>
void drawSpans(Gs* gs, const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, const GsVertex& p2,
               Spans spans) {
  int row, first, last;
  // The attribute set-up waits for the first covered row: a band the
  // triangle only grazes costs none.
  if (!spans.next(row, first, last)) return;
  TriangleShading shading(prim, p0, p1, p2);
  do {
    // A flat triangle takes the colour of its newest vertex.
    prim.spanFunction(gs, &prim, row, first, last, &shading.at(first, row), &p2);
  } while (spans.next(row, first, last));
}

}  // namespace

void Gs::drawTriangle(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, const GsVertex& p2,
                      BandRows band) {
  const s64 area = (s64{p1.x} - p0.x) * (s64{p2.y} - p0.y) - (s64{p2.x} - p0.x) * (s64{p1.y} - p0.y);
  if (area == 0) return;

  const s32 minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
  const s32 minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
  const Box box{std::max({prim.sy0, (minY + 15) >> 4, band.first}), std::min({prim.sy1, (maxY - 1) >> 4, band.last}),
                std::max(prim.sx0, (minX + 15) >> 4), std::min(prim.sx1, (maxX - 1) >> 4)};
  if (box.colFirst > box.colLast || box.rowFirst > box.rowLast) return;

  const bool positive = area > 0;
  const Edge edges[3] = {Edge::make(p1, p2, positive), Edge::make(p2, p0, positive), Edge::make(p0, p1, positive)};
  if (triangle_spans::NarrowSpans::fits(edges, box)) {
    drawSpans(this, prim, p0, p1, p2, triangle_spans::NarrowSpans(edges, box));
  } else {
    drawSpans(this, prim, p0, p1, p2, triangle_spans::SteppedSpans(edges, box));
  }
}
