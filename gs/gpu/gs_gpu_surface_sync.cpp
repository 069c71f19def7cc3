// Moving data between surfaces and the GS memory copy, page by page: the
// write-back of a surface's dirty pages, the write-back of every surface
// holding a dirty page of a set, and the load that makes a surface current.
#include <cstring>

#include "gs/gpu/gs_gpu_impl.h"

namespace {

constexpr u32 kGroupSide = 8;  // the programs' groups of 8 x 8 samples

// What a depth sample is to the integer depth: 2^-24 for 24-bit depth,
// 1 / 65,535 for 16-bit, 2^-32 otherwise; the write-back multiplies by the
// inverse.
constexpr float kDepth24 = 16777216.0f;
constexpr float kDepth16 = 65535.0f;
constexpr float kDepth32 = 4294967296.0f;

float depthRange(u32 psm) {
  if (psm == kPsmZ24) return kDepth24;
  if (isDepth16(psm)) return kDepth16;
  return kDepth32;
}

u32 groups(u32 samples) { return (samples + kGroupSide - 1) / kGroupSide; }

}  // namespace

GsSurfaceJob GsGpu::Impl::surfaceJob(const Surface& s, const SampleRect& rect, const PageSet& marked) const {
  const u32 side = static_cast<u32>(scale);
  GsSurfaceJob job{s.bp, s.bw, s.psm, static_cast<u32>(s.kind()), s.width * side, s.height * side};
  job.origin = rect.top << 16 | rect.left;
  job.pages = marked.programWords();
  return job;
}

void GsGpu::Impl::writeSurfaceJob(const GsSurfaceJob& job) {
  // A failed mapping leaves the old constants; the program still runs.
  const GpuMapped mapped = device->map(constants, GpuMapMode::kDiscard);
  if (mapped.data == nullptr) return;
  std::memcpy(mapped.data, &job, sizeof job);
  device->unmap(constants);
}

// A compute program of the surfaces over the rectangle in groups of 8 x 8:
// `source` in t0, the swizzle tables in t1, `target` in u0, the job in b0.
void GsGpu::Impl::runSurfaceProgram(GsGpuProgram id, GpuId source, GpuId target, const SampleRect& rect) {
  device->bindProgram(GpuStage::kCompute, program(id));
  const GpuId resources[] = {source, swizzle.shaderResource};
  device->bindShaderResources(GpuStage::kCompute, 0, resources);
  device->bindUnorderedViews(0, std::span(&target, 1));
  device->bindConstantBuffer(GpuStage::kCompute, 0, constants);
  device->dispatch(groups(rect.right - rect.left), groups(rect.bottom - rect.top), 1);
  const GpuId none[] = {kNoGpuObject, kNoGpuObject};
  device->bindShaderResources(GpuStage::kCompute, 0, none);
  device->bindUnorderedViews(0, std::span(none, 1));
}

void GsGpu::Impl::writeBack(u32 index) {
  const Surface& s = surfaces[index];
  const PageSet dirty = pages.ownedBy(index) & pages.dirtyPages();
  if (dirty.none()) return;
  const SampleRect rect = pageRect(s, dirty);
  if (!rect.empty() && s.made()) {
    GsSurfaceJob job = surfaceJob(s, rect, dirty);
    job.zFactor = depthRange(s.psm);
    writeSurfaceJob(job);
    runSurfaceProgram(GsGpuProgram::kWriteBack, s.shaderResource, gsMemory.unordered, rect);
    ++surfaceSyncs;
  }
  pages.wroteBack(index);
}

void GsGpu::Impl::syncPages(const PageSet& pageSet) {
  for (s32 owner; (owner = pages.firstDirtyOwner(pageSet)) != GsPageCoherence::kNoOwner;)
    writeBack(static_cast<u32>(owner));
}

void GsGpu::Impl::loadSurface(u32 index, const PageSet& wanted, const PageSet& claim) {
  // A surface without its texture takes no page: its caller draws elsewhere.
  if (!surfaces[index].made()) return;
  PageSet load = pages.pagesToLoad(index, wanted);
  if (load.none()) return;
  // Pages the caller overwrites whole are taken without their data.
  pages.claim(index, load & claim);
  load.remove(claim);
  if (load.none()) return;
  syncPages(load);
  const Surface& s = surfaces[index];
  const SampleRect rect = pageRect(s, load);
  if (!rect.empty()) {
    GsSurfaceJob job = surfaceJob(s, rect, load);
    if (s.depth) {
      job.zFactor = 1.0f / depthRange(s.psm);
      writeSurfaceJob(job);
      drawDepthLoad(s, rect);
    } else {
      writeSurfaceJob(job);
      runSurfaceProgram(s.count ? GsGpuProgram::kSurfaceLoadCount : GsGpuProgram::kSurfaceLoad,
                        gsMemory.shaderResource, s.unordered, rect);
    }
  }
  pages.loaded(index, load);
  ++surfaceSyncs;
}

// The depth load draws: the full-screen triangle over the whole surface into
// its depth alone, the scissor on the rectangle, depth always written.
void GsGpu::Impl::drawDepthLoad(const Surface& s, const SampleRect& rect) {
  if (depthLoadState == kNoGpuObject)
    depthLoadState = device->createDepthStencilState({.test = true, .write = true, .compare = GpuCompare::kAlways});
  const u32 side = static_cast<u32>(scale);
  device->bindInputLayout(kNoGpuObject);
  device->bindVertexBuffer(kNoGpuObject, 0, 0);
  device->bindProgram(GpuStage::kVertex, program(GsGpuProgram::kFullScreenVertex));
  device->bindProgram(GpuStage::kPixel, program(GsGpuProgram::kDepthLoad));
  const GpuId resources[] = {gsMemory.shaderResource, swizzle.shaderResource};
  device->bindShaderResources(GpuStage::kPixel, 0, resources);
  device->bindConstantBuffer(GpuStage::kPixel, 0, constants);
  device->bindTargets({.depthStencil = s.depthStencil});
  device->bindBlendState(kNoGpuObject);
  device->bindDepthStencilState(depthLoadState);
  device->bindRasterizerState(rasterizer[1]);
  device->setViewport({0, 0, static_cast<float>(s.width * side), static_cast<float>(s.height * side)});
  device->setScissor({rect.left, rect.top, rect.right, rect.bottom});
  device->draw(3, 0);
  device->bindTargets({});
  const GpuId none[] = {kNoGpuObject, kNoGpuObject};
  device->bindShaderResources(GpuStage::kPixel, 0, none);
}
