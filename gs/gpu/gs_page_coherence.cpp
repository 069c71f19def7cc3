#include "gs/gpu/gs_page_coherence.h"

#include <algorithm>

#include "gs/gs_memory.h"

namespace {

// Calls f(block) for each block-sized step over the rectangle: from x0, y0
// rounded down to a block boundary to the block that holds x1, y1, each step
// addressing the pixel at the larger of its position and the corner.
template <typename F>
void forEachBlockStep(const GsBuffer& buffer, const PixelRect& rect, F&& f) {
  const PsmLayout layout = psmLayout(buffer.psm);
  // Transfers never name negative corners; clamping keeps the walk bounded.
  const s32 x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
  if (rect.x1 < x0 || rect.y1 < y0) return;
  const s32 bw = static_cast<s32>(layout.blockWidth), bh = static_cast<s32>(layout.blockHeight);
  const u16 bp = static_cast<u16>(buffer.bp), width = static_cast<u16>(buffer.bw);
  for (s32 by = y0 & -bh; by <= rect.y1; by += bh) {
    const u32 y = static_cast<u32>(std::max(by, y0));
    for (s32 bx = x0 & -bw; bx <= rect.x1; bx += bw) {
      const u32 x = static_cast<u32>(std::max(bx, x0));
      f(pixelAddress(layout, bp, width, x, y) / layout.unitsPerBlock());
    }
  }
}

}  // namespace

s32 GsPageCoherence::firstDirtyOwner(const PageSet& pages) const {
  // Dirty pages always have an owner (a release drops them), so the first one
  // names it.
  const u32 page = (pages & dirty_).first();
  return page < kPages ? pageOwners_[page] : kNoOwner;
}

void GsPageCoherence::take(u32 surface, const PageSet& pages) {
  if (surface >= ownedBy_.size()) ownedBy_.resize(surface + 1);
  pages.forEach([&](u32 page) {
    const s32 previous = pageOwners_[page];
    if (previous != kNoOwner && static_cast<u32>(previous) != surface) ownedBy_[previous].reset(page);
    pageOwners_[page] = static_cast<s32>(surface);
  });
  ownedBy_[surface] |= pages;
  owned_ |= pages;
}

void GsPageCoherence::claim(u32 surface, const PageSet& pages) {
  dirty_.remove(pages);
  take(surface, pages);
  stale_.remove(pages);
}

void GsPageCoherence::loaded(u32 surface, const PageSet& pages) {
  take(surface, pages);
  stale_.remove(pages);
  loaded_ |= pages;
}

void GsPageCoherence::release(u32 surface) {
  if (surface >= ownedBy_.size()) return;
  const PageSet pages = ownedBy_[surface];
  pages.forEach([&](u32 page) { pageOwners_[page] = kNoOwner; });
  ownedBy_[surface] = {};
  owned_.remove(pages);
  // Its caller wrote the dirty pages back first; with no owner left, a dirty
  // bit would only name nothing to write back.
  dirty_.remove(pages);
  stale_.remove(pages);
  loaded_.remove(pages);
}

void GsPageCoherence::gsMemoryDrawn(const PageSet& written) {
  bumpPageVersions(written);
  stale_ |= written & owned_;
  drawn_ |= written;
}

void GsPageCoherence::surfacesDrawn(const SurfaceDraw& draw) {
  bumpPageVersions(draw.framePages);
  dirty_ |= draw.framePages & ownedBy(draw.frameSurface);
  if (draw.depthWritten) {
    bumpPageVersions(draw.depthPages);
    if (draw.depthSurface != kNoOwner) dirty_ |= draw.depthPages & ownedBy(static_cast<u32>(draw.depthSurface));
  }
  drawn_ |= draw.framePages;
}

void GsPageCoherence::uploaded(const PageSet& touched, const GsBuffer& buffer, const PixelRect& rect) {
  stale_ |= touched & owned_;
  bumpBlockVersions(buffer, rect);
  drawn_.remove(touched);
}

void GsPageCoherence::copiedLocally(const PageSet& destination) {
  bumpPageVersions(destination);
  stale_ |= destination & owned_;
}

void GsPageCoherence::bumpPageVersions(const PageSet& pages) {
  pages.forEach([&](u32 page) {
    u32* blocks = &blockVersions_[page * kPageBlocks];
    for (u32 i = 0; i < kPageBlocks; ++i) ++blocks[i];
  });
}

void GsPageCoherence::bumpBlockVersions(const GsBuffer& buffer, const PixelRect& rect) {
  forEachBlockStep(buffer, rect, [&](u32 block) { ++blockVersions_[block]; });
}

u64 GsPageCoherence::versionSum(const GsBuffer& buffer, const PixelRect& rect) const {
  u64 sum = 0;
  forEachBlockStep(buffer, rect, [&](u32 block) { sum += blockVersions_[block]; });
  return sum;
}
