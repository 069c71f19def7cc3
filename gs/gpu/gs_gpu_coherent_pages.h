#pragma once
// The transfers' page bookkeeping over the renderer's page coherence: each
// transfer rectangle taken in its parts inside the GS space (it wraps at
// 2,048), the pages it touches synced before GS memory is read or written,
// surface data of pages written whole dropped, block versions raised.
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_page_book.h"
#include "gs/gpu/gs_page_set.h"

// The pages a transfer area touches, taken in its parts inside the GS space.
PageSet areaPages(const GsGpuArea& area);

class GsGpuCoherentPages final : public GsGpuPageBook {
public:
  explicit GsGpuCoherentPages(GsGpu::Impl& impl) : impl_(impl) {}

  void uploadStarts(const GsGpuArea& area, const GsGpuArea& wholeRows) override;
  void uploaded(const GsGpuArea& area) override;
  void copyStarts(const GsGpuArea& source, const GsGpuArea& destination) override;
  void copied(const GsGpuArea& destination) override;
  void reads(const GsGpuArea& area) override;
  u64 versionSum(const GsGpuArea& area) const override;

private:
  GsGpu::Impl& impl_;
};
