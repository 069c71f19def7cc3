#pragma once
// The GS-memory pixel program on the test kit's host device: each draw's
// triangles from the bound vertex buffer, rasterised by the model of the
// graphics card's rasteriser over the bound viewport, and every covered
// sample through the program's host twin, in primitive order, on the bound
// records, palettes and GS memory.
#include "gs/gpu/gs_memory_expansion.h"
#include "gs/gpu/shading_twin.h"
#include "support/host_gpu_device.h"
#include "support/ordered_rasteriser.h"

namespace testing_support {

// The pixel program of one sample, compiled at the device's render scale.
using SampleTwin = void (*)(const Prim& prim, u32 sx, u32 sy);

inline void addGsMemoryDrawTwin(HostGpuDevice& device, int scale, SampleTwin drawSample) {
  device.addTwin(GsGpuProgram::kGsMemoryPixel, scale, [scale, drawSample](HostGpuDevice& d, const HostWork& work) {
    const HostGpuDevice::Bindings& b = d.bound();
    const auto& pixel = b.resources[static_cast<size_t>(GpuStage::kPixel)];
    const std::span<const Prim> prims = d.as<const Prim>(pixel[0]);
    const std::span<const u32> cluts = d.as<const u32>(pixel[2]);
    const std::span<u32> memory = d.as<u32>(b.targets.unordered);
    const std::span<const u8> vertices = d.bytes(b.vertexBuffer);
    const u32 layers = static_cast<u32>(scale * scale);
    if (memory.size() < u64{layers} * kGsMemoryWords) {
      ADD_FAILURE() << "GS memory is not bound";
      return;
    }
    shader::bindGsMemory(memory.data(), layers);
    shader::bindCluts(cluts.data(), cluts.size());
    const s64 side = static_cast<s64>(b.viewport.width);
    auto vertex = [&](u32 i) {
      GpuVertex v{};
      const u64 at = b.vertexOffset + u64{i} * b.vertexStride;
      if (at + sizeof v <= vertices.size()) std::memcpy(&v, vertices.data() + at, sizeof v);
      return v;
    };
    for (u32 i = work.firstVertex; i + 2 < work.firstVertex + work.vertexCount; i += 3) {
      const GpuVertex a = vertex(i), c1 = vertex(i + 1), c2 = vertex(i + 2);
      if (a.prim >= prims.size()) continue;  // no record to draw with
      const Prim& p = prims[a.prim];
      rasteriseTriangle(snapped(a.x, a.y), snapped(c1.x, c1.y), snapped(c2.x, c2.y), side,
                        [&](u32 sx, u32 sy) { drawSample(p, sx, sy); });
    }
    shader::bindCluts(nullptr, 0);
    shader::bindGsMemory(nullptr, 0);
  });
}

}  // namespace testing_support
