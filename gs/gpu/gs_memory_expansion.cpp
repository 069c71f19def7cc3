#include "gs/gpu/gs_memory_expansion.h"

#include <algorithm>
#include <cmath>

#include "gs/gs_line_walk.h"
#include "gs/gs_triangle_shading.h"

namespace {

constexpr float kSubpixels = 16.0f;
constexpr float kSampleCentre = 0.5f;

// Lanes of the attributes whose planes a triangle solves at once (11 used).
constexpr size_t kPlaneLanes = 16;
static_assert(shader::PLANES <= kPlaneLanes);

float pixels(s32 subpixels) { return static_cast<float>(subpixels) / kSubpixels; }

u32 packed(const GsVertex& v) { return u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24; }
u32 packed(const PixelValues& v) {
  return static_cast<u32>(v.R & 0xFF) | static_cast<u32>(v.G & 0xFF) << 8 | static_cast<u32>(v.B & 0xFF) << 16 |
         static_cast<u32>(v.A & 0xFF) << 24;
}

void setPlane(Prim& p, u32 k, float a0, float ddx, float ddy) {
  p.pl[3 * k] = a0;
  p.pl[3 * k + 1] = ddx;
  p.pl[3 * k + 2] = ddy;
}

// The planes a primitive of constant values does not set.
void clearPlanes(Prim& p) { std::fill(std::begin(p.pl), std::end(p.pl), 0.0f); }

bool inScissor(const PrimState& s, int x, int y) { return x >= s.sx0 && x <= s.sx1 && y >= s.sy0 && y <= s.sy1; }

// Points of a line: one per pixel of the longer axis, and one more.
u64 linePoints(const GsVertex& p0, const GsVertex& p1) {
  const u64 dx = static_cast<u64>(std::abs(s64{p1.x} - p0.x)) >> 4;
  const u64 dy = static_cast<u64>(std::abs(s64{p1.y} - p0.y)) >> 4;
  return std::max<u64>(std::max(dx, dy), 1) + 2;  // float rounding may add one
}

}  // namespace

u64 GsMemoryExpansion::bytesAtMost(const GsPrimitive& prim) {
  switch (prim.kind) {
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip: return linePoints(prim.v[0], prim.v[1]) * kPointBytes;
    case GsPrimitiveKind::kUndefined: return 0;
    default: return kPointBytes;
  }
}

void GsMemoryExpansion::add(const GsPrimitive& prim, const PrimState& state) {
  const GsVertex* v = prim.v;
  switch (prim.kind) {
    case GsPrimitiveKind::kPoint: {
      const PixelValues values{v[0].z, v[0].R, v[0].G, v[0].B, v[0].A, v[0].S, v[0].T, v[0].Q,
                               static_cast<int>(v[0].U), static_cast<int>(v[0].V), v[0].fog};
      addPoint(state, (v[0].x + 8) >> 4, (v[0].y + 8) >> 4, values);
      return;
    }
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip: {
      // Points outside the scissor are dropped here rather than drawn empty.
      walkLine(
          v[0], v[1], prim.iip != 0, [&](int y) { return y >= state.sy0 && y <= state.sy1; },
          [&](int x, int y, const PixelValues& values) { addPoint(state, x, y, values); });
      return;
    }
    case GsPrimitiveKind::kSprite: addSprite(state, v[0], v[1]); return;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan: addTriangle(prim, state); return;
    case GsPrimitiveKind::kUndefined: return;
  }
}

// A record whose depth and colour hold for the whole primitive, its planes 0.
Prim& GsMemoryExpansion::constantRecord(const PrimState& state, u32 z, u32 colour) {
  Prim& p = prims.emplace_back();
  p.s = state;
  p.s.flags |= shader::F_ZCONST;
  p.s.zConst = z;
  p.s.flat = colour;
  clearPlanes(p);
  return p;
}

// The pixel as a quad, its depth and values constant.
void GsMemoryExpansion::addPoint(const PrimState& state, int x, int y, const PixelValues& v) {
  if (!inScissor(state, x, y)) return;
  Prim& p = constantRecord(state, v.z, packed(v));
  setPlane(p, shader::PL_S, v.S, 0, 0);
  setPlane(p, shader::PL_T, v.T, 0, 0);
  setPlane(p, shader::PL_Q, v.Q, 0, 0);
  setPlane(p, shader::PL_U, static_cast<float>(v.U), 0, 0);
  setPlane(p, shader::PL_V, static_cast<float>(v.V), 0, 0);
  setPlane(p, shader::PL_F, static_cast<float>(v.fog), 0, 0);
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  addQuad(px, py, px + 1, py + 1);
}

// The rectangle between the corners, exactly; colour, depth, Q and fog are the
// second vertex's, S and U step across from the left corner, T and V down
// from the top one.
void GsMemoryExpansion::addSprite(const PrimState& state, const GsVertex& v0, const GsVertex& v1) {
  const GsVertex& left = v0.x <= v1.x ? v0 : v1;
  const GsVertex& right = v0.x <= v1.x ? v1 : v0;
  const GsVertex& top = v0.y <= v1.y ? v0 : v1;
  const GsVertex& bottom = v0.y <= v1.y ? v1 : v0;
  if (right.x <= left.x || bottom.y <= top.y) return;
  auto step = [](float from, float to, s32 width) { return (to - from) * kSubpixels / static_cast<float>(width); };
  Prim& p = constantRecord(state, v1.z, packed(v1));
  p.s.fx0 = pixels(left.x);
  p.s.fy0 = pixels(top.y);
  const s32 width = right.x - left.x, height = bottom.y - top.y;
  setPlane(p, shader::PL_S, left.S, step(left.S, right.S, width), 0);
  setPlane(p, shader::PL_U, static_cast<float>(left.U),
           step(static_cast<float>(left.U), static_cast<float>(right.U), width), 0);
  setPlane(p, shader::PL_T, top.T, 0, step(top.T, bottom.T, height));
  setPlane(p, shader::PL_V, static_cast<float>(top.V), 0,
           step(static_cast<float>(top.V), static_cast<float>(bottom.V), height));
  setPlane(p, shader::PL_Q, v1.Q, 0, 0);
  setPlane(p, shader::PL_F, static_cast<float>(v1.fog), 0, 0);
  addQuad(p.s.fx0, p.s.fy0, pixels(right.x), pixels(bottom.y));
}

// The planes of every attribute from vertex 0, all solved at once; without
// IIP the colour is vertex 2's.
void GsMemoryExpansion::addTriangle(const GsPrimitive& prim, const PrimState& state) {
  const GsVertex& a = prim.v[0];
  const GsVertex& b = prim.v[1];
  const GsVertex& c = prim.v[2];
  if ((s64{c.x} - a.x) * (s64{b.y} - a.y) == (s64{b.x} - a.x) * (s64{c.y} - a.y)) return;
  Prim& p = prims.emplace_back();
  p.s = state;
  if (prim.iip) p.s.flags |= shader::F_IIP;
  p.s.flat = packed(c);
  p.s.fx0 = pixels(a.x);
  p.s.fy0 = pixels(a.y);
  // The attributes in the order of their planes, padded to whole vectors.
  using Attributes = std::array<float, kPlaneLanes>;
  const auto attributes = [](const GsVertex& v) {
    const auto f = [](u32 value) { return static_cast<float>(value); };
    return Attributes{f(v.z), f(v.R), f(v.G), f(v.B), f(v.A), v.S, v.T, v.Q, f(v.U), f(v.V), f(v.fog)};
  };
  const Attributes a0 = attributes(a);
  Attributes ddx, ddy;
  PlaneBasis(a, b, c).planes(a0, attributes(b), attributes(c), ddx, ddy);
  for (u32 k = 0; k < shader::PLANES; ++k) setPlane(p, k, a0[k], ddx[k], ddy[k]);
  for (const GsVertex* v : {&a, &b, &c}) addVertex(pixels(v->x), pixels(v->y));
}

void GsMemoryExpansion::addVertex(float x, float y) {
  GpuVertex& v = vertices.emplace_back();
  v = GpuVertex{};  // the hardware path's attributes stay 0
  v.x = x * scale_ + kSampleCentre;
  v.y = y * scale_ + kSampleCentre;
  v.prim = static_cast<u32>(prims.size() - 1);
}

// Two triangles: (x0, y0), (x1, y0), (x0, y1) and (x1, y0), (x1, y1), (x0, y1).
void GsMemoryExpansion::addQuad(float x0, float y0, float x1, float y1) {
  addVertex(x0, y0);
  addVertex(x1, y0);
  addVertex(x0, y1);
  addVertex(x1, y0);
  addVertex(x1, y1);
  addVertex(x0, y1);
}
