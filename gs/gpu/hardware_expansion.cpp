/*
 * Turns each primitive into graphics-card vertices in scaled pixel coordinates. add() records the
 * primitive's PrimState index and first vertex, then emits triangles by kind: points and each
 * pixel of a line walk become one-pixel quads, sprites one quad from their corners, and triangles
 * pass through unless degenerate. Every vertex goes through the PixelValues addVertex, which tags
 * it with the last entry of stateOf. So add() must push stateOf before emitting any vertex.
 */
#include "gs/gpu/hardware_expansion.h"

#include <algorithm>
#include <cstring>

#include "gs/gs_line_walk.h"

namespace {

// GS coordinates carry 4 fractional bits, so 16 subpixels make one pixel.
constexpr float kSubpixels = 16.0f;
constexpr float kSampleCentre = 0.5f;

// For example, 40 subpixels gives 2.5 pixels.
float pixels(s32 subpixels) { return static_cast<float>(subpixels) / kSubpixels; }

PixelValues valuesOf(const GsVertex& v) {
  return {v.z, v.R, v.G, v.B, v.A, v.S, v.T, v.Q, static_cast<int>(v.U), static_cast<int>(v.V), v.fog};
}

bool inScissor(const PrimState& s, int x, int y) { return x >= s.sx0 && x <= s.sx1 && y >= s.sy0 && y <= s.sy1; }

}  // namespace

void HardwareExpansion::add(const GsPrimitive& prim, const PrimState& state) {
  // Only consecutive byte-identical states share an entry; a state equal to an earlier,
  // non-adjacent one is stored again.
  if (states.empty() || std::memcmp(&states.back(), &state, sizeof state) != 0) states.push_back(state);
  stateOf.push_back(static_cast<u32>(states.size() - 1));
  firstVertex.push_back(static_cast<u32>(vertices.size()));
  const PrimState& s = states.back();
  const GsVertex* v = prim.v;
  switch (prim.kind) {
    // Adding 8 before the shift rounds to the nearest pixel: 24 (1.5 pixels) gives 2, and 23 gives
    // 1.
    case GsPrimitiveKind::kPoint: addPoint(s, (v[0].x + 8) >> 4, (v[0].y + 8) >> 4, valuesOf(v[0])); return;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
      // The predicate limits the walk to scissor rows, and each pixel it yields becomes a point
      // quad.
      walkLine(
          v[0], v[1], prim.iip != 0, [&](int y) { return y >= s.sy0 && y <= s.sy1; },
          [&](int x, int y, const PixelValues& values) { addPoint(s, x, y, values); });
      return;
    case GsPrimitiveKind::kSprite: {
      // Colour, depth, Q and fog of the second vertex; S and U of the left or
      // right corner, T and V of the top or bottom one.
      const GsVertex& left = v[0].x <= v[1].x ? v[0] : v[1];
      const GsVertex& right = v[0].x <= v[1].x ? v[1] : v[0];
      const GsVertex& top = v[0].y <= v[1].y ? v[0] : v[1];
      const GsVertex& bottom = v[0].y <= v[1].y ? v[1] : v[0];
      // A sprite of zero width or height adds no vertices, but its stateOf and firstVertex entries
      // remain.
      if (right.x <= left.x || bottom.y <= top.y) return;
      auto corner = [&](const GsVertex& h, const GsVertex& w) {
        PixelValues c = valuesOf(v[1]);
        c.S = h.S;
        c.U = static_cast<int>(h.U);
        c.T = w.T;
        c.V = static_cast<int>(w.V);
        addVertex(pixels(h.x), pixels(w.y), static_cast<float>(std::min(s.zmax, v[1].z)), c);
      };
      // Two triangles sharing the top-right and bottom-left corners cover the rectangle.
      corner(left, top), corner(right, top), corner(left, bottom);
      corner(right, top), corner(right, bottom), corner(left, bottom);
      return;
    }
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan: {
      const GsVertex &a = v[0], &b = v[1], &c = v[2];
      // A zero cross product means the three vertices are collinear and cover no area; the s64
      // products keep large subpixel differences from overflowing.
      if ((s64{c.x} - a.x) * (s64{b.y} - a.y) == (s64{b.x} - a.x) * (s64{c.y} - a.y)) return;
      // Without IIP, every vertex takes the colour of c, the last vertex.
      for (const GsVertex* p : {&a, &b, &c}) addVertex(pixels(p->x), pixels(p->y), s.zmax, *p, prim.iip ? *p : c);
      return;
    }
    case GsPrimitiveKind::kUndefined: return;
  }
}

void HardwareExpansion::addPoint(const PrimState& s, int x, int y, const PixelValues& v) {
  // Points are expanded here rather than clipped by the rasteriser, so the scissor test happens
  // now.
  if (!inScissor(s, x, y)) return;
  const float depth = static_cast<float>(std::min(s.zmax, v.z));
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  // The two triangles share the corners (x0 + 1, y0) and (x0, y0 + 1).
  for (const auto& [px, py] : {std::pair{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}, {x0 + 1, y0}, {x0 + 1, y0 + 1},
                               {x0, y0 + 1}})
    addVertex(px, py, depth, v);
}

void HardwareExpansion::addVertex(float x, float y, float depth, const PixelValues& v) {
  GpuVertex& out = vertices.emplace_back();
  // At scale 2, pixel 3 lands at 6.5.
  out.x = x * scale_ + kSampleCentre;
  out.y = y * scale_ + kSampleCentre;
  // The index of the primitive now being added, because add() pushes stateOf before any vertex.
  out.prim = stateOf.back();
  out.depth = depth;
  // Only the low 8 bits of each channel reach the graphics card.
  out.colour[0] = static_cast<float>(v.R & 0xFF);
  out.colour[1] = static_cast<float>(v.G & 0xFF);
  out.colour[2] = static_cast<float>(v.B & 0xFF);
  out.colour[3] = static_cast<float>(v.A & 0xFF);
  out.stqf[0] = v.S;
  out.stqf[1] = v.T;
  out.stqf[2] = v.Q;
  out.stqf[3] = static_cast<float>(v.fog);
  out.uv[0] = static_cast<float>(v.U);
  out.uv[1] = static_cast<float>(v.V);
}

// A triangle's vertex with its own depth (bounded by zmax) and the colour of
// `colour` (itself with IIP, else the last vertex).
void HardwareExpansion::addVertex(float x, float y, u32 zmax, const GsVertex& v, const GsVertex& colour) {
  PixelValues values = valuesOf(v);
  values.R = colour.R;
  values.G = colour.G;
  values.B = colour.B;
  values.A = colour.A;
  addVertex(x, y, static_cast<float>(std::min(zmax, v.z)), values);
}
