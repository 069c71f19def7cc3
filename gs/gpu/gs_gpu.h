#pragma once
// The graphics-card renderer: the GS drawn into a copy of GS memory on the
// graphics card at the render scale. A holder of its Impl, which owns every
// object it made on its GpuDevice.
#include <memory>
#include <span>
#include <string>

#include "platform/gpu_device.h"
#include "gs/gpu/shader_texts.h"
#include "platform/gs_renderer.h"

// Why init fails where no graphics device can be had.
inline constexpr const char* kNoGpuDevice = "no Direct3D 11 device";

class GsGpu final : public GsRenderer {
public:
  class Ring;
  struct Impl;
  struct Surface;

  // The renderer's programs are assembled from `texts` (a test passes its own).
  explicit GsGpu(std::unique_ptr<GpuDevice> device, std::span<const ShaderText> texts = gsShaderTexts());
  // With VELMIRE_GPU_STATS set, prints the counters first.
  ~GsGpu() override;
  GsGpu(const GsGpu&) = delete;
  GsGpu& operator=(const GsGpu&) = delete;

  bool init(void* window, int scale, std::string& error) override;
  int scale() const override;

  void draw(const GsRecords& records) override;
  void upload(u64 bitbltbuf, u64 trxpos, u64 trxreg, std::span<const u64> words) override;
  void localCopy(u64 bitbltbuf, u64 trxpos, u64 trxreg) override;
  u32 loadClut(u32 previousSlot, u32 cbp, u32 clutPsm, bool csm2, u32 csa, bool full, u64 texclut,
               u64 texa) override;
  void present(const DisplayArea& area) override;
  bool readGsMemory(std::span<u32> words) override;
  bool readPicture(const DisplayArea& area, int scale, std::vector<u32>& pixels) override;
  void frameTiming() override;
  double busySeconds() const override;

  Impl& impl() { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
};
