// Points and lines: single pixels through the record's per-pixel function.
#include "gs/gs.h"
#include "gs/gs_line_walk.h"

void Gs::drawPoint(const GsPrimitive& prim, int x, int y, const PixelValues& v) {
  // The scissor bounds are inclusive on both ends, so a pixel at exactly sx1 or sy1 is still
  // drawn.
  if (x < prim.sx0 || x > prim.sx1 || y < prim.sy0 || y > prim.sy1) return;
  RowAddress row;
  makeRowAddress(&row, prim, static_cast<u32>(y));
  prim.pixelFunction(this, &prim, &row, x, v.z, v.R, v.G, v.B, v.A, v.S, v.T, v.Q, v.U, v.V, v.fog);
}

// A line is a run of points (gs_line_walk.h).
void Gs::drawLine(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, BandRows band) {
  // The first lambda drops rows outside the band, so a batch's bands split one line's pixels
  // between them; prim.iip is passed through as a flag.
  walkLine(
      p0, p1, prim.iip != 0, [&](int y) { return band.contains(y); },
      [&](int x, int y, const PixelValues& v) { drawPoint(prim, x, y, v); });
}

void Gs::drawRecord(const GsPrimitive& prim, BandRows band) {
  const GsVertex* v = prim.v;
  switch (prim.kind) {
    case GsPrimitiveKind::kPoint: {
      // The vertex rounded to the nearest pixel.
      const int y = (v[0].y + 8) >> 4;
      // Example: y = 24 sixteenths gives (24 + 8) >> 4 = 2, and the point is skipped unless row 2
      // lies in this band.
      if (!band.contains(y)) return;
      const PixelValues values{v[0].z,   v[0].R, v[0].G, v[0].B,
                               v[0].A,   v[0].S, v[0].T, v[0].Q,
                               static_cast<int>(v[0].U), static_cast<int>(v[0].V), v[0].fog};
      drawPoint(prim, (v[0].x + 8) >> 4, y, values);
      return;
    }
    case GsPrimitiveKind::kLine:
    // Strip and fan records are drawn from their first two or three vertices, the same way as a
    // lone line or triangle.
    case GsPrimitiveKind::kLineStrip: drawLine(prim, v[0], v[1], band); return;
    case GsPrimitiveKind::kSprite: drawSprite(prim, v[0], v[1], band); return;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan: drawTriangle(prim, v[0], v[1], v[2], band); return;
    // A record of undefined kind draws nothing.
    case GsPrimitiveKind::kUndefined: return;
  }
}
