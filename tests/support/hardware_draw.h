#pragma once
// The graphics card's fixed-function drawing for the test kit's device, from
// the published rules of Direct3D 11, around a pixel program's twin:
// triangles rasterised by the rasteriser model, attributes interpolated
// linearly across the screen (what noperspective declares; with w = 1 every
// attribute is), depth clamped to the viewport's range 0 to 1 (depth clipping
// is off), converted to the depth-stencil view's format (D32_FLOAT keeps the
// float, D16_UNORM takes the nearest step) and then tested and written, and
// the program's outputs blended into the render target by the blender model
// under the blend state's write mask. A sample the program discards changes
// nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "support/blender_model.h"
#include "support/host_gpu_device.h"
#include "support/ordered_rasteriser.h"
#include "support/texel_formats.h"

namespace testing_support {

// A vertex after the vertex program: position in samples, depth 0 to 1 and
// the attributes the pixel program reads.
template <size_t N>
struct ScreenVertex {
  float x = 0, y = 0, z = 0;
  std::array<float, N> attributes{};
};

// What the pixel program hands the output merger for one sample.
struct SampleOutput {
  bool kept = false;
  Rgba colour{};        // SV_Target0
  double factor = 0;    // SV_Target1's alpha
  float depth = 0;      // tested and written
};

// The render target, depth-stencil view, blend and depth states of the draw.
class OutputMerger {
public:
  explicit OutputMerger(HostGpuDevice& d) {
    const HostGpuDevice::Bindings& b = d.bound();
    if (b.blend != kNoGpuObject) blend_ = d.object(b.blend).blend;
    if (b.depth != kNoGpuObject) depth_ = d.object(b.depth).depth;
    if (b.targets.renderTarget != kNoGpuObject) {
      colourTexels_ = d.bytes(b.targets.renderTarget).data();
      const GpuTextureDesc& t = d.object(d.object(b.targets.renderTarget).resource).texture;
      colourWidth_ = t.width;
      colourHeight_ = t.height;
      colourFormat_ = t.format;
      if (colourFormat_ != GpuFormat::kR16G16B16A16Snorm && colourFormat_ != GpuFormat::kR16G16B16A16Float)
        ADD_FAILURE() << "a render target of no surface format";
    }
    if (b.targets.depthStencil != kNoGpuObject) {
      depthTexels_ = d.bytes(b.targets.depthStencil).data();
      const GpuTextureDesc& t = d.object(d.object(b.targets.depthStencil).resource).texture;
      depthWidth_ = t.width;
      depthHeight_ = t.height;
      depthFormat_ = d.object(b.targets.depthStencil).depthFormat;
    }
  }

  // The depth as the depth-stencil view holds it.
  float stored(float z) const {
    z = std::clamp(z, 0.0f, 1.0f);
    if (depthFormat_ == GpuFormat::kD16Unorm) return unorm16ToFloat(floatToUnorm16(z));
    return depth32Stored(z);
  }

  void merge(u32 sx, u32 sy, const SampleOutput& out) {
    if (!out.kept) return;
    // Samples outside a target are not written, nor tested against it.
    if (depthTexels_ != nullptr && depth_.test && sx < depthWidth_ && sy < depthHeight_) {
      const u64 at = u64{sy} * depthWidth_ + sx;
      const float incoming = stored(out.depth);
      const float held = readTexel(depthTexels_, at, depthFormat_)[0];
      if (!passes(depth_.compare, incoming, held)) return;
      if (depth_.write) writeTexel(depthTexels_, at, depthFormat_, {incoming, 0, 0, 0});
    }
    if (colourTexels_ == nullptr || sx >= colourWidth_ || sy >= colourHeight_) return;
    const u64 at = u64{sy} * colourWidth_ + sx;
    const std::array<float, 4> held = readTexel(colourTexels_, at, colourFormat_);
    const Rgba destination{held[0], held[1], held[2], held[3]};
    const BlendTarget target =
        colourFormat_ == GpuFormat::kR16G16B16A16Float ? BlendTarget::kFloat16 : BlendTarget::kSnorm16;
    const Rgba result = blendPixel(blend_, target, out.colour, out.factor, destination);
    writeTexel(colourTexels_, at, colourFormat_,
               {static_cast<float>(result[0]), static_cast<float>(result[1]), static_cast<float>(result[2]),
                static_cast<float>(result[3])});
  }

private:
  static bool passes(GpuCompare compare, float incoming, float held) {
    switch (compare) {
      case GpuCompare::kNever: return false;
      case GpuCompare::kAlways: return true;
      case GpuCompare::kGreaterEqual: return incoming >= held;
      case GpuCompare::kGreater: return incoming > held;
    }
    return false;
  }

  GpuBlendDesc blend_;  // none bound: blending off, every channel written
  GpuDepthDesc depth_;  // none bound: no test
  u8* colourTexels_ = nullptr;
  u32 colourWidth_ = 0;
  u32 colourHeight_ = 0;
  GpuFormat colourFormat_ = GpuFormat::kR16G16B16A16Snorm;
  u8* depthTexels_ = nullptr;
  u32 depthWidth_ = 0;
  u32 depthHeight_ = 0;
  GpuFormat depthFormat_ = GpuFormat::kD32Float;
};

// Calls shade(sx, sy, z, attributes) for every sample the triangle covers
// inside the viewport of `side` x `side` samples, the depth and attributes
// interpolated at the sample's centre from the vertices' planes (a constant
// attribute stays exactly its value).
template <size_t N, typename Shade>
void rasteriseInterpolated(const ScreenVertex<N>& a, const ScreenVertex<N>& b, const ScreenVertex<N>& c, s64 side,
                           Shade shade) {
  const SnappedPoint pa = snapped(a.x, a.y), pb = snapped(b.x, b.y), pc = snapped(c.x, c.y);
  const double ax = static_cast<double>(pa.x) / kSnapUnits, ay = static_cast<double>(pa.y) / kSnapUnits;
  const double bx = static_cast<double>(pb.x) / kSnapUnits - ax, by = static_cast<double>(pb.y) / kSnapUnits - ay;
  const double cx = static_cast<double>(pc.x) / kSnapUnits - ax, cy = static_cast<double>(pc.y) / kSnapUnits - ay;
  const double d = bx * cy - cx * by;
  if (d == 0) return;
  auto at = [](float va, float vb, float vc, double lb, double lc) {
    if (va == vb && va == vc) return va;
    return static_cast<float>(va + lb * (static_cast<double>(vb) - va) + lc * (static_cast<double>(vc) - va));
  };
  rasteriseTriangle(pa, pb, pc, side, [&](u32 sx, u32 sy) {
    const double px = sx + 0.5 - ax, py = sy + 0.5 - ay;
    const double lb = (px * cy - cx * py) / d, lc = (bx * py - px * by) / d;
    std::array<float, N> values;
    for (size_t i = 0; i < N; ++i) values[i] = at(a.attributes[i], b.attributes[i], c.attributes[i], lb, lc);
    shade(sx, sy, std::clamp(at(a.z, b.z, c.z, lb, lc), 0.0f, 1.0f), values);
  });
}

}  // namespace testing_support
