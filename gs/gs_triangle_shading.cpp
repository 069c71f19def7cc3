// Planes in float with positions in pixels relative to P0 (PlaneBasis).
#include "gs/gs_triangle_shading.h"

#include <cstring>

namespace {

// Vertex fields become floats here; a 32-bit depth above 2^24 loses its low bits.
float f32(u32 v) { return static_cast<float>(v); }

}  // namespace

// Each used attribute gets a plane from the three vertices, and its ddx is stored once in start_
// as the step per pixel, since at() rewrites only the values. The unused ones keep
// kUnusedAttributes.
TriangleShading::TriangleShading(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1,
                                 const GsVertex& p2)
    : colour_(prim.iip != 0),
      stq_(prim.tme && !prim.fst),
      uv_(prim.tme && prim.fst),
      fog_(prim.fge != 0),
      x0_(static_cast<float>(p0.x) / PlaneBasis::kSubpixels),
      y0_(static_cast<float>(p0.y) / PlaneBasis::kSubpixels) {
  // Copied, not assigned: a few vector stores rather than a string store.
  std::memcpy(&start_, &kUnusedAttributes, sizeof start_);
  // One basis, with its single determinant, serves every plane of the triangle.
  const PlaneBasis basis(p0, p1, p2);
  // field maps a vertex to one attribute; the plane takes its values at P0, P1 and P2.
  auto planeOf = [&](auto field) { return basis.plane(field(p0), field(p1), field(p2)); };
  // Depth always gets a plane, because at() always writes z.
  z_ = planeOf([](const GsVertex& v) { return f32(v.z); });
  start_.dz = z_.ddx;
  if (colour_) {
    rgba_[0] = planeOf([](const GsVertex& v) { return f32(v.R); });
    rgba_[1] = planeOf([](const GsVertex& v) { return f32(v.G); });
    rgba_[2] = planeOf([](const GsVertex& v) { return f32(v.B); });
    rgba_[3] = planeOf([](const GsVertex& v) { return f32(v.A); });
    start_.dR = rgba_[0].ddx;
    start_.dG = rgba_[1].ddx;
    start_.dB = rgba_[2].ddx;
    start_.dA = rgba_[3].ddx;
  }
  if (stq_) {
    stq3_[0] = planeOf([](const GsVertex& v) { return v.S; });
    stq3_[1] = planeOf([](const GsVertex& v) { return v.T; });
    stq3_[2] = planeOf([](const GsVertex& v) { return v.Q; });
    start_.dS = stq3_[0].ddx;
    start_.dT = stq3_[1].ddx;
    start_.dQ = stq3_[2].ddx;
  }
  if (uv_) {
    uv2_[0] = planeOf([](const GsVertex& v) { return f32(v.U); });
    uv2_[1] = planeOf([](const GsVertex& v) { return f32(v.V); });
    start_.dU = uv2_[0].ddx;
    start_.dV = uv2_[1].ddx;
  }
  if (fog_) {
    fogPlane_ = planeOf([](const GsVertex& v) { return f32(v.fog); });
    start_.dfog = fogPlane_.ddx;
  }
}
