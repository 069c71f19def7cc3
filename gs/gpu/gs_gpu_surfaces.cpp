// The surface list: finding the surface of a buffer, making it, and remaking
// it larger under the same index.
#include <algorithm>
#include <cassert>

#include "gs/gpu/gs_gpu_impl.h"

namespace {

constexpr u32 kMinWidth = 64;
constexpr u32 kMinHeight = 32;
constexpr u32 kMaxSide = 2048;
constexpr u32 kHeightStep = 32;

}  // namespace

std::optional<u32> GsGpu::Impl::findSurface(const GsBuffer& buffer, bool depth, bool count, u32 minWidth,
                                            u32 minHeight) {
  // No 32-bit depth buffer is drawn on a surface: its depth has no exact form
  // in a D32_FLOAT sample.
  assert(!depth || buffer.psm != kPsmZ32);
  const u32 width = std::clamp(std::max(buffer.bw * 64, minWidth), kMinWidth, kMaxSide);
  const u32 height = std::clamp((std::min(minHeight, kMaxSide) + kHeightStep - 1) / kHeightStep * kHeightStep,
                                kMinHeight, kMaxSide);
  const auto same = [&](const Surface& s) {
    return s.bp == buffer.bp && s.bw == buffer.bw && s.psm == buffer.psm && s.depth == depth && s.count == count;
  };
  const auto last = std::find_if(surfaces.rbegin(), surfaces.rend(), same);
  u32 index;
  if (last != surfaces.rend()) {
    index = static_cast<u32>(surfaces.rend() - last - 1);
    Surface& s = *last;
    if (s.made() && s.width >= width && s.height >= height) return index;
    // Remade larger (or made again after a failure): what it holds goes back
    // to GS memory and its pages must be loaded again.
    writeBack(index);
    pages.release(index);
    releaseSurfaceTexture(s);
    s.width = std::max(s.width, width);
    s.height = std::max(s.height, height);
  } else {
    index = static_cast<u32>(surfaces.size());
    surfaces.push_back({buffer.bp, buffer.bw, buffer.psm, depth, count, width, height});
  }
  if (!makeSurfaceTexture(surfaces[index])) return std::nullopt;
  return index;
}

bool GsGpu::Impl::makeSurfaceTexture(Surface& s) {
  const u32 side = static_cast<u32>(scale);
  GpuTextureDesc desc{s.width * side, s.height * side, GpuFormat::kR16G16B16A16Snorm,
                      kGpuBindRenderTarget | kGpuBindShaderResource | kGpuBindUnordered};
  if (s.depth) {
    const bool d16 = isDepth16(s.psm);
    desc.format = d16 ? GpuFormat::kR16Typeless : GpuFormat::kR32Typeless;
    desc.bind = kGpuBindDepthStencil | kGpuBindShaderResource;
    s.texture = device->createTexture(desc);
    if (s.texture != kNoGpuObject)
      s.depthStencil = device->createDepthStencilView(s.texture, d16 ? GpuFormat::kD16Unorm : GpuFormat::kD32Float);
    if (s.depthStencil != kNoGpuObject)
      s.shaderResource = device->createShaderResourceView(
          s.texture, {GpuViewKind::kTexture, 0, d16 ? GpuFormat::kR16Unorm : GpuFormat::kR32Float});
  } else {
    if (s.count) desc.format = GpuFormat::kR16G16B16A16Float;
    s.texture = device->createTexture(desc);
    if (s.texture != kNoGpuObject) s.renderTarget = device->createRenderTargetView(s.texture);
    const GpuViewDesc view{GpuViewKind::kTexture, 0, desc.format};
    if (s.renderTarget != kNoGpuObject) s.shaderResource = device->createShaderResourceView(s.texture, view);
    if (s.shaderResource != kNoGpuObject) s.unordered = device->createUnorderedView(s.texture, view);
  }
  const bool made = s.shaderResource != kNoGpuObject && (s.depth || s.unordered != kNoGpuObject);
  if (!made) releaseSurfaceTexture(s);  // leaves it unmade: texture none
  return made;
}

void GsGpu::Impl::releaseSurfaceTexture(Surface& s) {
  release(s.copyView);
  release(s.copyTexture);
  release(s.unordered);
  release(s.shaderResource);
  release(s.depthStencil);
  release(s.renderTarget);
  release(s.texture);
}
