#pragma once
// A surface: one GS frame or depth buffer held as a texture at the render
// scale, which the graphics card rasterises into, blends and depth-tests
// with its own units. Which pages of GS memory it holds newer or older data
// for is the page bookkeeping's (gs_page_coherence.h).
#include <array>

#include "common/types.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_page_geometry.h"
#include "platform/gpu_device.h"

struct GsGpu::Surface {
  // What its samples hold, as the write-back program's kind code.
  enum class Kind : u32 {
    kColour = 0,  // the 8-bit channels / 255 (16-bit frames after from16)
    kDepth = 1,   // the depth x 2^-32, 2^-24 or 1 / 65,535 by format
    kCount = 2,   // a 16-bit frame's 5-bit channels and alpha bit as counts
  };

  u32 bp = 0;
  u32 bw = 0;
  u32 psm = 0;
  bool depth = false;
  bool count = false;  // a 16-bit frame whose channels are counted
  u32 width = 0;       // GS pixels; the texture is SCALE times as large
  u32 height = 0;

  GpuId texture = kNoGpuObject;
  GpuId renderTarget = kNoGpuObject;  // colour and count
  GpuId shaderResource = kNoGpuObject;
  GpuId unordered = kNoGpuObject;     // colour and count
  GpuId depthStencil = kNoGpuObject;  // depth
  // A copy of a region, made on demand by the hardware path.
  GpuId copyTexture = kNoGpuObject;
  GpuId copyView = kNoGpuObject;

  Kind kind() const { return depth ? Kind::kDepth : count ? Kind::kCount : Kind::kColour; }
  GsBuffer buffer() const { return {bp, bw, psm}; }
  SurfaceShape shape() const { return {buffer(), width, height}; }
  bool made() const { return texture != kNoGpuObject; }
};

// The constant block of the write-back, surface-load and depth-load
// programs (SurfaceJob in gs/gpu/shaders/surface_samples.hlsl).
struct GsSurfaceJob {
  u32 bp = 0;
  u32 bw = 0;
  u32 psm = 0;
  u32 kind = 0;
  u32 width = 0;  // the surface in samples
  u32 height = 0;
  float zFactor = 0;  // write-back: depth sample to integer; depth load: integer to sample
  u32 origin = 0;     // top << 16 | left of the rectangle, in samples
  std::array<u32, PageSet::kProgramWords> pages{};
};
static_assert(sizeof(GsSurfaceJob) == 96);
