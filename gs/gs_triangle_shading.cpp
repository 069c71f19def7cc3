// Planes in float with positions in pixels relative to P0: for an attribute
// with values a0, a1, a2, da/dx = ((a1 - a0) dy2 - (a2 - a0) dy1) / J and
// da/dy = ((a2 - a0) dx1 - (a1 - a0) dx2) / J, J = dx1 dy2 - dx2 dy1.
#include "gs/gs_triangle_shading.h"

#include <cstring>

namespace {

constexpr float kSubpixels = 16.0f;

float f32(u32 v) { return static_cast<float>(v); }

struct PlaneBasis {
  float dx1, dy1, dx2, dy2, j;

  PlaneBasis(const GsVertex& p0, const GsVertex& p1, const GsVertex& p2)
      : dx1(static_cast<float>(p1.x - p0.x) / kSubpixels),
        dy1(static_cast<float>(p1.y - p0.y) / kSubpixels),
        dx2(static_cast<float>(p2.x - p0.x) / kSubpixels),
        dy2(static_cast<float>(p2.y - p0.y) / kSubpixels),
        j(dx1 * dy2 - dx2 * dy1) {}

  AttributePlane plane(float a0, float a1, float a2) const {
    // A sliver whose float determinant rounds to 0 gets flat planes rather
    // than infinite or undefined gradients.
    if (j == 0.0f) return {a0, 0.0f, 0.0f};
    return {a0, ((a1 - a0) * dy2 - (a2 - a0) * dy1) / j, ((a2 - a0) * dx1 - (a1 - a0) * dx2) / j};
  }
};

}  // namespace

TriangleShading::TriangleShading(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1,
                                 const GsVertex& p2)
    : colour_(prim.iip != 0),
      stq_(prim.tme && !prim.fst),
      uv_(prim.tme && prim.fst),
      fog_(prim.fge != 0),
      x0_(static_cast<float>(p0.x) / kSubpixels),
      y0_(static_cast<float>(p0.y) / kSubpixels) {
  // Copied, not assigned: a few vector stores rather than a string store.
  std::memcpy(&start_, &kUnusedAttributes, sizeof start_);
  const PlaneBasis basis(p0, p1, p2);
  auto planeOf = [&](auto field) { return basis.plane(field(p0), field(p1), field(p2)); };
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
