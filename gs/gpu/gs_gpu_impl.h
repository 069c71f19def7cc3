#pragma once
// Everything the graphics-card renderer holds: the device, the shared
// resources that init makes, the programs, the streaming buffers and the
// counters.
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_gpu_ring.h"
#include "gs/gpu/gs_gpu_surface.h"
#include "gs/gpu/gs_page_coherence.h"

// A buffer with its views.
struct GpuBufferViews {
  GpuId buffer = kNoGpuObject;
  GpuId shaderResource = kNoGpuObject;
  GpuId unordered = kNoGpuObject;
};

struct GsGpu::Impl {
  static constexpr u64 kLayerBytes = u64{4} << 20;
  static constexpr u64 kSpareBytes = 16;
  static constexpr u32 kPaletteSlots = 4096;
  static constexpr u32 kPaletteEntries = 256;
  static constexpr u32 kCopyWords = 4u << 20;
  static constexpr u32 kDrawTargetSide = 2048;
  static constexpr u32 kConstantBytes = 256;
  static constexpr u32 kTexSourceBytes = 16;
  static constexpr u32 kTexSources = 3;
  static constexpr u32 kTextureSamplers = 4;

  Impl(std::unique_ptr<GpuDevice> device, std::span<const ShaderText> texts);
  ~Impl();

  // Builds the device and every shared resource; false with the reason.
  bool init(void* window, std::string& error);
  u64 memoryBytes() const { return u64(scale) * u64(scale) * kLayerBytes + kSpareBytes; }
  u32 program(GsGpuProgram id) const { return programs[static_cast<size_t>(id)]; }
  // The end of an emulated frame (after its presentation when it was shown):
  // counts it. The graphics card's timings of the frame join here.
  void frameTiming() { ++frames; }

  std::unique_ptr<GpuDevice> device;
  std::span<const ShaderText> texts;
  int scale = 1;
  u32 nextPaletteSlot = 1;

  bool noOverwriteOnShaderResource = false;
  // Set when the hardware path's programs are missing: every primitive takes
  // the GS-memory path.
  bool gsMemoryOnly = false;

  GpuBufferViews gsMemory;
  GpuBufferViews swizzle;
  GpuBufferViews cluts;
  GpuBufferViews copy;
  std::array<GpuId, static_cast<size_t>(GsGpuProgram::kCount)> programs{};
  GpuId gsMemoryLayout = kNoGpuObject;
  GpuId fastLayout = kNoGpuObject;
  GpuId drawTarget = kNoGpuObject;
  GpuId drawTargetView = kNoGpuObject;
  GpuId noWritesBlend = kNoGpuObject;
  GpuId overlayBlend = kNoGpuObject;
  std::array<GpuId, 2> rasterizer{};  // scissor test off, on
  GpuId noDepthStencil = kNoGpuObject;
  GpuId depthLoadState = kNoGpuObject;  // depth always passes and is written; made on first use
  GpuId pointSampler = kNoGpuObject;
  GpuId linearSampler = kNoGpuObject;
  std::array<GpuId, kTextureSamplers> textureSamplers{};  // 2 x (V clamps) + (U clamps)
  GpuId constants = kNoGpuObject;
  GpuId primState = kNoGpuObject;
  std::array<GpuId, kTexSources> texSources{};
  // Surfaces by index (appended, never removed) and which copy of each page
  // of GS memory is the newest.
  std::vector<Surface> surfaces;
  GsPageCoherence pages;

  void* window = nullptr;
  GpuId swapChain = kNoGpuObject;

  Ring prims;
  Ring vertices;
  Ring uploads;

  u64 hardwareDraws = 0;
  u64 gsMemoryDraws = 0;
  u64 surfaceSyncs = 0;
  u64 frames = 0;  // frame ends seen
  // Seconds the graphics card was busy; written by the graphics (GS) thread,
  // read by the statistics on the main thread.
  std::atomic<double> busySeconds{0};

  // The surface of the buffer, at least as large as asked (sizes bounded to
  // 64 .. 2,048 by 32 .. 2,048), made or remade larger; none when its texture
  // cannot be made, and then it owns no page.
  std::optional<u32> findSurface(const GsBuffer& buffer, bool depth, bool count, u32 minWidth, u32 minHeight);
  // Samples of the surface that the pages cover.
  SampleRect pageRect(const Surface& surface, const PageSet& pageSet) const {
    return surfacePageRect(surface.shape(), pageSet, static_cast<u32>(scale));
  }
  // Stores the surface's dirty pages into GS memory.
  void writeBack(u32 surface);
  // Writes back every surface that holds a dirty page of the set.
  void syncPages(const PageSet& pageSet);
  // Makes the surface current for the wanted pages; those of `claim` the
  // caller overwrites whole and are taken without loading.
  void loadSurface(u32 surface, const PageSet& wanted, const PageSet& claim);

private:
  bool makeSurfaceTexture(Surface& surface);
  void releaseSurfaceTexture(Surface& surface);
  GsSurfaceJob surfaceJob(const Surface& surface, const SampleRect& rect, const PageSet& marked) const;
  void writeSurfaceJob(const GsSurfaceJob& job);
  void runSurfaceProgram(GsGpuProgram id, GpuId source, GpuId target, const SampleRect& rect);
  void drawDepthLoad(const Surface& surface, const SampleRect& rect);
  bool makeBuffers(std::string& error);
  bool makePrograms(std::string& error);
  bool makeStates(std::string& error);
  bool makeSwapChain(std::string& error);
  void releaseAll();
  void release(GpuId& object);
  void release(GpuBufferViews& views);
};
