#pragma once
// Which copy of each 8 KiB page of GS memory is the newest: the renderer's
// GS memory copy or a surface that caches the page. A page has at most one
// owning surface; page sets say where the owner's copy is newer (dirty), where
// GS memory is newer (stale), which pages the owner loaded from memory and
// which a draw wrote since the last upload. Per-block version counters,
// raised by every write to GS memory, key the texture and palette caches.
//
// This is bookkeeping alone: the renderer moves the data (write-back before
// memory is read, loads before a surface is drawn) and reports here what it
// did. Surfaces are known by their index in the renderer's list.
#include <array>
#include <vector>

#include "common/types.h"
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gpu/gs_page_set.h"

class GsPageCoherence {
public:
  static constexpr s32 kNoOwner = -1;
  static constexpr u32 kPages = PageSet::kPages;

  GsPageCoherence() { pageOwners_.fill(kNoOwner); }

  s32 pageOwner(u32 page) const { return pageOwners_[page % kPages]; }
  // Pages the surface owns (the empty set for a surface that owns none).
  const PageSet& ownedBy(u32 surface) const { return surface < ownedBy_.size() ? ownedBy_[surface] : kNone; }
  // Pages with an owner.
  const PageSet& ownedPages() const { return owned_; }
  const PageSet& dirtyPages() const { return dirty_; }
  const PageSet& stalePages() const { return stale_; }
  const PageSet& loadedPages() const { return loaded_; }
  const PageSet& drawnPages() const { return drawn_; }

  // Whether some page of the set must be written back before GS memory is
  // read there.
  bool needsWriteBack(const PageSet& pages) const { return pages.intersects(dirty_); }
  // The owner of the first dirty page of the set, or kNoOwner: writing back
  // the surfaces this names, until it names none, syncs the set.
  s32 firstDirtyOwner(const PageSet& pages) const;
  // Pages of `wanted` that the surface must load: those it does not own and
  // those that are stale.
  PageSet pagesToLoad(u32 surface, const PageSet& wanted) const {
    return wanted & (~ownedBy(surface) | stale_);
  }

  // The surface becomes the pages' owner without loading them (its caller
  // overwrites them whole): no longer dirty, nor stale.
  void claim(u32 surface, const PageSet& pages);
  // The surface loaded the pages from GS memory and owns them.
  void loaded(u32 surface, const PageSet& pages);
  // The surface's dirty pages are now in GS memory.
  void wroteBack(u32 surface) { dirty_.remove(ownedBy(surface)); }
  // The surface gives up every page it owns (it is remade, or was never made).
  void release(u32 surface);

  // What each operation does to the state after it ran; the write-backs and
  // loads it needed before are the renderer's.
  //
  // A draw into GS memory: versions raised, owned pages stale, pages drawn.
  void gsMemoryDrawn(const PageSet& written);
  // A draw into surfaces: versions raised for the frame pages and, when depth
  // was written, the depth pages; those owned by their surface become dirty;
  // frame pages drawn. depthSurface is kNoOwner without depth.
  struct SurfaceDraw {
    PageSet framePages;
    u32 frameSurface = 0;
    PageSet depthPages;
    s32 depthSurface = kNoOwner;
    bool depthWritten = false;
  };
  void surfacesDrawn(const SurfaceDraw& draw);
  // An upload, before it syncs: surface data of the pages it covers whole is
  // dropped.
  void uploadCovers(const PageSet& covered) { dirty_.remove(covered); }
  // An upload, done: owned touched pages stale, the written blocks' versions
  // raised, touched pages no longer drawn.
  void uploaded(const PageSet& touched, const GsBuffer& buffer, const PixelRect& rect);
  // A copy within GS memory: versions raised, owned destination pages stale.
  void copiedLocally(const PageSet& destination);

  u32 blockVersion(u32 block) const { return blockVersions_[block % kGsMemoryBlocks]; }
  // Raises the 32 block counters of every page of the set.
  void bumpPageVersions(const PageSet& pages);
  // Raises, or sums, the counter of each block the rectangle touches, one
  // block-sized step at a time (a block reached twice, counted twice).
  void bumpBlockVersions(const GsBuffer& buffer, const PixelRect& rect);
  u64 versionSum(const GsBuffer& buffer, const PixelRect& rect) const;

private:
  static constexpr PageSet kNone{};
  void take(u32 surface, const PageSet& pages);

  std::array<s32, kPages> pageOwners_;
  std::vector<PageSet> ownedBy_;  // by surface index
  PageSet owned_;
  PageSet dirty_;
  PageSet stale_;
  PageSet loaded_;
  PageSet drawn_;
  std::array<u32, kGsMemoryBlocks> blockVersions_{};
};
