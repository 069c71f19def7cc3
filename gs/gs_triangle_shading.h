#pragma once
// The attribute planes of one triangle and the SpanStart of each of its spans.
// Only the attributes the primitive uses get a plane: depth always, colour
// with IIP, S, T, Q with TME and not FST, U, V with TME and FST, fog with FGE.
// An unused attribute keeps a fixed value with a zero step in every span
// (colour 0, S, T, Q 0, U, V 0, fog 255), as the span functions never read it.
#include <array>
#include <cstddef>

#include "gs/gs_primitive.h"

// What a span holds for the attributes the primitive does not use.
inline constexpr float kNoFog = 255.0f;  // fog factor of an unfogged pixel
inline constexpr SpanStart kUnusedAttributes = {.z = 0, .dz = 0, .fog = kNoFog};

// An attribute's value at P0 and its change per pixel in x and y.
struct AttributePlane {
  float a0, ddx, ddy;

  // At fx, fy pixels from P0, summed in this order.
  float at(float fx, float fy) const { return a0 + fx * ddx + fy * ddy; }
};

// The planes of one triangle in float, positions in pixels relative to P0:
// for an attribute with values a0, a1, a2, da/dx = ((a1 - a0) dy2 - (a2 - a0)
// dy1) / J and da/dy = ((a2 - a0) dx1 - (a1 - a0) dx2) / J, J = dx1 dy2 -
// dx2 dy1. Both renderers take their planes from here.
struct PlaneBasis {
  static constexpr float kSubpixels = 16.0f;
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
    return {a0, ddx(a1 - a0, a2 - a0), ddy(a1 - a0, a2 - a0)};
  }
  // The planes of n attributes at once, each as plane() gives it: the same
  // operations lane by lane, which the compiler may put in vector registers.
  template <size_t n>
  void planes(const std::array<float, n>& a0, const std::array<float, n>& a1, const std::array<float, n>& a2,
              std::array<float, n>& ddxs, std::array<float, n>& ddys) const {
    if (j == 0.0f) {
      ddxs.fill(0.0f);
      ddys.fill(0.0f);
      return;
    }
    for (size_t k = 0; k < n; ++k) {
      ddxs[k] = ddx(a1[k] - a0[k], a2[k] - a0[k]);
      ddys[k] = ddy(a1[k] - a0[k], a2[k] - a0[k]);
    }
  }

private:
  // Gradients from an attribute's changes to vertex 1 and vertex 2.
  float ddx(float d1, float d2) const { return (d1 * dy2 - d2 * dy1) / j; }
  float ddy(float d1, float d2) const { return (d2 * dx1 - d1 * dx2) / j; }
};

class TriangleShading {
 public:
  TriangleShading(const GsPrimitive& prim, const GsVertex& p0, const GsVertex& p1, const GsVertex& p2);

  // The values at pixel (col, row) with the steps per pixel to the right.
  const SpanStart& at(int col, int row) {
    const float fx = static_cast<float>(col) - x0_;
    const float fy = static_cast<float>(row) - y0_;
    // Depth sums in double: a float cannot hold 24- and 32-bit depths exactly.
    start_.z = static_cast<double>(fx) * z_.ddx + static_cast<double>(z_.a0) + static_cast<double>(fy) * z_.ddy;
    if (colour_) {
      start_.R = rgba_[0].at(fx, fy);
      start_.G = rgba_[1].at(fx, fy);
      start_.B = rgba_[2].at(fx, fy);
      start_.A = rgba_[3].at(fx, fy);
    }
    if (stq_) {
      start_.S = stq3_[0].at(fx, fy);
      start_.T = stq3_[1].at(fx, fy);
      start_.Q = stq3_[2].at(fx, fy);
    }
    if (uv_) {
      start_.U = uv2_[0].at(fx, fy);
      start_.V = uv2_[1].at(fx, fy);
    }
    if (fog_) start_.fog = fogPlane_.at(fx, fy);
    return start_;
  }

 private:
  bool colour_, stq_, uv_, fog_;
  float x0_, y0_;  // P0 in pixels
  AttributePlane z_, rgba_[4], stq3_[3], uv2_[2], fogPlane_;  // only the used ones are set
  SpanStart start_;
};
