#pragma once
// Everything the graphics-card renderer holds: the device, the shared
// resources that init makes, the programs, the streaming buffers and the
// counters.
#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_programs.h"
#include "gs/gpu/gs_gpu_ring.h"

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
  GpuId pointSampler = kNoGpuObject;
  GpuId linearSampler = kNoGpuObject;
  std::array<GpuId, kTextureSamplers> textureSamplers{};  // 2 x (V clamps) + (U clamps)
  GpuId constants = kNoGpuObject;
  GpuId primState = kNoGpuObject;
  std::array<GpuId, kTexSources> texSources{};
  std::vector<int> pageOwners;

  void* window = nullptr;
  GpuId swapChain = kNoGpuObject;

  Ring prims;
  Ring vertices;
  Ring uploads;

  u64 hardwareDraws = 0;
  u64 gsMemoryDraws = 0;
  u64 surfaceSyncs = 0;
  size_t surfaces = 0;
  u64 frames = 0;  // frame ends seen
  // Seconds the graphics card was busy; written by the graphics (GS) thread,
  // read by the statistics on the main thread.
  std::atomic<double> busySeconds{0};

private:
  bool makeBuffers(std::string& error);
  bool makePrograms(std::string& error);
  bool makeStates(std::string& error);
  bool makeSwapChain(std::string& error);
  void releaseAll();
  void release(GpuId& object);
  void release(GpuBufferViews& views);
};
