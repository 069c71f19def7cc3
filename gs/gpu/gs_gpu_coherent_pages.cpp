/*
 * Turns transfer areas into page sets and forwards them to the renderer's page bookkeeping in
 * Impl. Parts splits an area with transferPieces into its rectangles and keeps them with the
 * area's buffer. touched and covered OR together the per-rectangle masks from pageMask and
 * coveredPageMask. The Starts and reads hooks sync the touched pages before GS memory is used.
 * uploaded and copied record what the transfer changed.
 */
#include "gs/gpu/gs_gpu_coherent_pages.h"

#include "gs/gpu/gs_gpu_impl.h"

namespace {

// A transfer area as its parts inside the GS space.
struct Parts {
  GsBuffer buffer;
  PixelRect rects[4];
  int count = 0;

  // transferPieces fills at most the four entries of pieces and returns how many it used.
  explicit Parts(const GsGpuArea& a) : buffer{a.bp, a.bw, a.psm} {
    GsGpuRect pieces[4];
    count = transferPieces(a.x, a.y, a.w, a.h, pieces);
    for (int i = 0; i < count; ++i)
      rects[i] = {static_cast<s32>(pieces[i].x0), static_cast<s32>(pieces[i].y0), static_cast<s32>(pieces[i].x1),
                  static_cast<s32>(pieces[i].y1)};
  }
  PageSet touched() const {
    PageSet pages;
    for (int i = 0; i < count; ++i) pages |= pageMask(buffer, rects[i]);
    return pages;
  }
  PageSet covered() const {
    PageSet pages;
    for (int i = 0; i < count; ++i) pages |= coveredPageMask(buffer, rects[i]);
    return pages;
  }
};

}  // namespace

PageSet areaPages(const GsGpuArea& area) { return Parts(area).touched(); }

void GsGpuCoherentPages::uploadStarts(const GsGpuArea& area, const GsGpuArea& wholeRows) {
  // Whole-row coverage is handed to uploadCovers before the touched pages are synced.
  impl_.pages.uploadCovers(Parts(wholeRows).covered());
  impl_.syncPages(Parts(area).touched());
}

void GsGpuCoherentPages::uploaded(const GsGpuArea& area) {
  const Parts parts(area);
  for (int i = 0; i < parts.count; ++i)
    impl_.pages.uploaded(i == 0 ? parts.touched() : PageSet{}, parts.buffer, parts.rects[i]);
}

void GsGpuCoherentPages::copyStarts(const GsGpuArea& source, const GsGpuArea& destination) {
  // The source and destination pages are both synced before the copy reads or writes GS memory.
  impl_.syncPages(Parts(source).touched());
  impl_.syncPages(Parts(destination).touched());
}

void GsGpuCoherentPages::copied(const GsGpuArea& destination) { impl_.pages.copiedLocally(Parts(destination).touched()); }

void GsGpuCoherentPages::reads(const GsGpuArea& area) { impl_.syncPages(Parts(area).touched()); }

u64 GsGpuCoherentPages::versionSum(const GsGpuArea& area) const {
  const Parts parts(area);
  u64 sum = 0;
  // Per-piece version sums are added, so a change in any piece changes the total.
  for (int i = 0; i < parts.count; ++i) sum += impl_.pages.versionSum(parts.buffer, parts.rects[i]);
  return sum;
}

std::unique_ptr<GsGpuPageBook> GsGpu::Impl::makeCoherentPages(Impl& impl) {
  return std::make_unique<GsGpuCoherentPages>(impl);
}
