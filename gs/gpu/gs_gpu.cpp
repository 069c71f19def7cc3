// The renderer's holder: its lifetime and the statistics line at its end. The
// drawing, transfer and presentation operations join as they are written.
#include "gs/gpu/gs_gpu.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "gs/gpu/gs_gpu_impl.h"

// Construction only hands the device and the texts to Impl. The window and the scale arrive later,
// through init.
GsGpu::GsGpu(std::unique_ptr<GpuDevice> device, std::span<const ShaderText> texts)
    : impl_(std::make_unique<Impl>(std::move(device), texts)) {}

GsGpu::~GsGpu() {
  // The counters are read at destruction, so they cover the renderer's whole life. The line is
  // flushed at once rather than left in stdout's buffer.
  if (std::getenv("VELMIRE_GPU_STATS") != nullptr) {
    fmt::print("   GPU: {} hardware draw calls, {} GS-memory ones, {} surface syncs, {} surfaces\n",
               impl_->hardwareDraws, impl_->gsMemoryDraws, impl_->surfaceSyncs, impl_->surfaces.size());
    std::fflush(stdout);
  }
}

// The scale is clamped and stored before Impl::init runs, so Impl sees the clamped value, and
// scale() returns that same value.
bool GsGpu::init(void* window, int scale, std::string& error) {
  impl_->scale = renderScale(scale);
  return impl_->init(window, error);
}

int GsGpu::scale() const { return impl_->scale; }

void GsGpu::draw(const GsRecords&) {}
void GsGpu::upload(u64, u64, u64, std::span<const u64>) {}
void GsGpu::localCopy(u64, u64, u64) {}
u32 GsGpu::loadClut(u32 previousSlot, u32, u32, bool, u32, bool, u64, u64) { return previousSlot; }
void GsGpu::present(const DisplayArea&) {}
bool GsGpu::readGsMemory(std::span<u32>) { return false; }
bool GsGpu::readPicture(const DisplayArea&, int, std::vector<u32>&) { return false; }
void GsGpu::frameTiming() { impl_->frameTiming(); }
// A relaxed load reads the single counter with no ordering against other data.
double GsGpu::busySeconds() const { return impl_->busySeconds.load(std::memory_order_relaxed); }
