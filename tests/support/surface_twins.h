#pragma once
// The host twins of the renderer's surface programs (write-back, surface
// load, depth load) for the host graphics device: each reads the bindings of
// its dispatch or draw, as the program does, and runs the shared per-sample
// text compiled for the host (gs/gpu/shaders/surface_samples.hlsl) at the
// scale of this unit. Surfaces are the device's texel arrays, read and
// written by Direct3D's conversions (texel_formats.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/shader_twin.h"
#include "support/host_gpu_device.h"
#include "support/texel_formats.h"

#include "gs/gpu/twin_text_begin.h"
#include "gs/gpu/shaders/surface_samples.hlsl"
#include "gs/gpu/twin_text_end.h"

namespace testing_support {
// The twins use the shader text's types, which each unit has its own copy of.
namespace {

namespace surface_twins {

constexpr u32 kGroupSide = 8;
constexpr size_t kPixel = static_cast<size_t>(GpuStage::kPixel);
constexpr size_t kCompute = static_cast<size_t>(GpuStage::kCompute);

inline shader::SurfaceJob job(HostGpuDevice& d, GpuId constants) {
  shader::SurfaceJob j;
  static_assert(sizeof j == 96);
  std::memcpy(&j, d.bytes(constants).data(), sizeof j);
  return j;
}

// MEM over the layers of the GS memory buffer that a view views.
inline void bindMemory(HostGpuDevice& d, GpuId view) {
  const std::span<u32> words = d.as<u32>(view);
  shader::bindGsMemory(words.data(), static_cast<u32>(words.size() / kGsMemoryWords));
}

// The texture a view views, its format as the view reads it.
struct TextureView {
  u8* texels;
  u32 width;
  GpuFormat format;
};
inline TextureView textureView(HostGpuDevice& d, GpuId view, GpuFormat format) {
  const HostGpuDevice::Object& v = d.object(view);
  return {d.bytes(view).data(), d.object(v.resource).texture.width, format};
}

inline shader::float4 load(const TextureView& t, shader::uint2 s) {
  const std::array<float, 4> c = readTexel(t.texels, u64{s.y} * t.width + s.x, t.format);
  return {c[0], c[1], c[2], c[3]};
}
inline void store(const TextureView& t, shader::uint2 s, shader::float4 v) {
  writeTexel(t.texels, u64{s.y} * t.width + s.x, t.format, {v.x, v.y, v.z, v.w});
}

template <typename Body>
void forEachThread(const HostWork& work, Body body) {
  for (u32 y = 0; y < work.groups[1] * kGroupSide; ++y)
    for (u32 x = 0; x < work.groups[0] * kGroupSide; ++x) body(x, y);
}

}  // namespace surface_twins

// The write-back: surface in t0, GS memory in u0, constants in b0.
inline void writeBackTwin(HostGpuDevice& d, const HostWork& work) {
  using namespace surface_twins;
  const auto& b = d.bound();
  const shader::SurfaceJob j = job(d, b.constants[kCompute][0]);
  const GpuId surface = b.resources[kCompute][0];
  const TextureView t = textureView(d, surface, d.object(surface).view.format);
  bindMemory(d, b.unordered[0]);
  forEachThread(work, [&](u32 x, u32 y) {
    const shader::uint2 s = shader::jobSample(j, x, y);
    if (shader::sampleOnMarkedPage(j, s)) shader::writeBackSample(j, s, load(t, s));
  });
}

// The surface load: GS memory in t0, the surface in u0, constants in b0.
inline void surfaceLoadTwin(HostGpuDevice& d, const HostWork& work) {
  using namespace surface_twins;
  const auto& b = d.bound();
  const shader::SurfaceJob j = job(d, b.constants[kCompute][0]);
  const GpuId surface = b.unordered[0];
  const TextureView t = textureView(d, surface, d.object(surface).view.format);
  bindMemory(d, b.resources[kCompute][0]);
  forEachThread(work, [&](u32 x, u32 y) {
    const shader::uint2 s = shader::jobSample(j, x, y);
    if (shader::sampleOnMarkedPage(j, s)) store(t, s, shader::loadedSample(j, s));
  });
}

// The depth load: drawn over the viewport, every sample centre inside the
// scissor; GS memory in t0, constants in b0, depth into the bound
// depth-stencil view.
inline void depthLoadTwin(HostGpuDevice& d, const HostWork&) {
  using namespace surface_twins;
  const auto& b = d.bound();
  const shader::SurfaceJob j = job(d, b.constants[kPixel][0]);
  const GpuDepthDesc& state = d.object(b.depth).depth;
  if (!state.test || !state.write || state.compare != GpuCompare::kAlways) ADD_FAILURE() << "depth not always written";
  const GpuId target = b.targets.depthStencil;
  const TextureView t = textureView(d, target, d.object(target).depthFormat);
  bindMemory(d, b.resources[kPixel][0]);
  const GpuRect& r = b.scissor;
  for (u32 y = r.top; y < r.bottom && y < b.viewport.height; ++y)
    for (u32 x = r.left; x < r.right && x < b.viewport.width; ++x) {
      const shader::uint2 s{x, y};
      if (shader::sampleOnMarkedPage(j, s)) store(t, s, {shader::loadedDepth(j, s), 0.0f, 0.0f, 0.0f});
    }
}

// The three twins on the device, for a renderer of this unit's scale.
inline void addSurfaceTwins(HostGpuDevice& d) {
  d.addTwin(GsGpuProgram::kWriteBack, SCALE, writeBackTwin);
  d.addTwin(GsGpuProgram::kSurfaceLoad, SCALE, surfaceLoadTwin);
  d.addTwin(GsGpuProgram::kSurfaceLoadCount, SCALE, surfaceLoadTwin);
  d.addTwin(GsGpuProgram::kDepthLoad, SCALE, depthLoadTwin);
}

}  // namespace
}  // namespace testing_support
