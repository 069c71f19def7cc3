// The displayed area read into the picture texture, from the colour surface
// that holds it when one holds all of it, else from the GS memory copy; the
// picture read back to the CPU for captures; GS memory read back at 1x.
#include <algorithm>
#include <cstring>

#include "gs/gpu/gs_gpu_blocks.h"
#include "gs/gpu/gs_gpu_coherent_pages.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_display.h"

namespace {

constexpr u32 kPictureGroupSide = 8;

u32 groupsOver(u32 pixels) { return (pixels + kPictureGroupSide - 1) / kPictureGroupSide; }

}  // namespace

std::optional<u32> GsGpu::Impl::pictureSurface(const GsGpuArea& shown) const {
  const PageSet shownPages = areaPages(shown);
  for (u32 i = 0; i < surfaces.size(); ++i) {
    const Surface& s = surfaces[i];
    if (s.depth || s.count || !s.made() || s.bp != shown.bp || s.bw != shown.bw || s.psm != shown.psm) continue;
    // Its samples must hold the whole area, as well as its pages.
    if (u64{shown.x} + shown.w > s.width || u64{shown.y} + shown.h > s.height) continue;
    if (pages.ownedBy(i).contains(shownPages) && !shownPages.intersects(pages.stalePages())) return i;
  }
  return std::nullopt;
}

bool GsGpu::Impl::readPicture(const DisplayArea& area, u32 m) {
  const u32 width = m * area.width, height = m * area.height;
  if (width != picture.width || height != picture.height || picture.texture == kNoGpuObject) {
    releasePicture();
    const GpuViewDesc view{GpuViewKind::kTexture, 0, GpuFormat::kR8G8B8A8Unorm};
    picture.texture = device->createTexture(
        {width, height, GpuFormat::kR8G8B8A8Unorm, kGpuBindUnordered | kGpuBindShaderResource});
    if (picture.texture != kNoGpuObject) picture.unordered = device->createUnorderedView(picture.texture, view);
    if (picture.unordered != kNoGpuObject) picture.shaderResource = device->createShaderResourceView(picture.texture, view);
    if (picture.shaderResource != kNoGpuObject)
      picture.staging = device->createTexture({width, height, GpuFormat::kR8G8B8A8Unorm, 0, GpuUsage::kStaging});
    if (picture.staging == kNoGpuObject) {
      releasePicture();
      return false;
    }
    picture.width = width;
    picture.height = height;
  }
  // A field's lines are each shown twice: half as many rows are read.
  const GsGpuArea shown{area.base, area.fbw, area.psm, area.dbx, area.dby, area.width,
                        area.lineDouble ? std::max(area.height / 2, 1u) : area.height};
  const std::optional<u32> surface = pictureSurface(shown);
  GpuId resources[] = {gsMemory.shaderResource, swizzle.shaderResource};
  GsGpuProgram id = GsGpuProgram::kPictureFromMemory;
  if (surface) {
    // The surface holds the newest copy of every page shown: no write-back.
    const GsGpuSurfacePictureBlock block = surfacePictureBlock(area, m, static_cast<u32>(scale));
    writeConstants(&block, sizeof block);
    resources[0] = surfaces[*surface].shaderResource;
    resources[1] = kNoGpuObject;
    id = GsGpuProgram::kPictureFromSurface;
  } else {
    pageBook->reads(shown);
    const GsGpuPictureBlock block = pictureBlock(area, m);
    writeConstants(&block, sizeof block);
  }
  timeCategory(GpuTimeCategory::kPicture);
  const GpuId unordered[] = {picture.unordered, kNoGpuObject};
  device->bindProgram(GpuStage::kCompute, program(id));
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, unordered);
  device->bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device->dispatch(groupsOver(width), groupsOver(height), 1);
  // The picture is read by the present program next, and the surface may be
  // drawn: neither stays bound here.
  const GpuId none[] = {kNoGpuObject};
  device->bindUnorderedViews(0, none);
  device->bindShaderResources(GpuStage::kCompute, 0, none);
  timeCategory(GpuTimeCategory::kWaiting);
  return true;
}

bool GsGpu::Impl::capturePicture(const DisplayArea& area, u32 m, std::vector<u32>& pixels) {
  if (!readPicture(area, m)) return false;
  device->copyTexture(picture.staging, 0, 0, picture.texture, {0, 0, picture.width, picture.height});
  const GpuMapped mapped = device->map(picture.staging, GpuMapMode::kRead);
  if (mapped.data == nullptr) return false;
  pixels.resize(size_t{picture.width} * picture.height);
  for (u32 y = 0; y < picture.height; ++y)
    std::memcpy(pixels.data() + size_t{y} * picture.width, static_cast<const u8*>(mapped.data) + size_t{y} * mapped.rowPitch,
                size_t{picture.width} * 4);
  device->unmap(picture.staging);
  return true;
}

// Layer 0, the GS memory at 1x, through a staging copy made for the read,
// once every surface wrote its newer pages back.
bool GsGpu::Impl::readGsMemory(std::span<u32> words) {
  syncPages(PageSet::all());
  const u64 bytes = std::min<u64>(u64{words.size()} * 4, kLayerBytes);
  const GpuId staging = device->createBuffer({bytes, GpuUsage::kStaging, 0, 0, 0, nullptr});
  if (staging == kNoGpuObject) return false;
  device->copyBuffer(staging, 0, gsMemory.buffer, 0, bytes);
  const GpuMapped mapped = device->map(staging, GpuMapMode::kRead);
  if (mapped.data != nullptr) {
    std::memcpy(words.data(), mapped.data, bytes);
    device->unmap(staging);
  }
  device->release(staging);
  return mapped.data != nullptr;
}

void GsGpu::Impl::releasePicture() {
  release(picture.staging);
  release(picture.shaderResource);
  release(picture.unordered);
  release(picture.texture);
  picture.width = picture.height = 0;
}

bool GsGpu::readGsMemory(std::span<u32> words) { return impl_->readGsMemory(words); }

// A capture is at 1x or at the render scale, whose samples it then shows one by one.
bool GsGpu::readPicture(const DisplayArea& area, int pictureScale, std::vector<u32>& pixels) {
  if (pictureScale != 1 && pictureScale != impl_->scale) return false;
  return impl_->capturePicture(area, static_cast<u32>(pictureScale), pixels);
}
