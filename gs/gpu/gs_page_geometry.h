#pragma once
// Which 8 KiB pages a rectangle of a buffer touches, which it covers whole,
// and where given pages lie on a surface. Every storage mode tiles a page
// with a fixed rectangle of pixels, so a rectangle's pages are whole page
// rows and columns; a base that is not a multiple of 32 blocks makes each
// page-sized area straddle two pages.
#include "common/types.h"
#include "gs/gpu/gs_page_set.h"

// A buffer in GS memory as the registers name it: base in 256-byte blocks,
// width in 64-pixel units, storage mode.
struct GsBuffer {
  u32 bp = 0;
  u32 bw = 0;
  u32 psm = 0;
};

// A rectangle of pixels, both corners inside it; empty when x1 < x0 or
// y1 < y0.
struct PixelRect {
  s32 x0 = 0;
  s32 y0 = 0;
  s32 x1 = -1;
  s32 y1 = -1;
};

// Pixels of one page, and pages per buffer row for a buffer width bw.
struct PageGeometry {
  u32 widthLog2;
  u32 heightLog2;
  u32 perRow;
};
PageGeometry pageGeometry(u32 psm, u32 bw);

// Pages the rectangle touches: corners clipped to 0 .. 2,047, the empty set
// for an empty rectangle.
PageSet pageMask(const GsBuffer& buffer, const PixelRect& rect);
// The same, added to `pages` (a run's pages gathered primitive by primitive).
void addPageMask(PageSet& pages, const GsBuffer& buffer, const PixelRect& rect);

// Pages all of whose pixels lie inside the rectangle: pages of the buffer's
// rows only (columns below the pages per row), and none at all when the base
// is not page-aligned (no page is then the buffer's alone) or x0 or y0 is
// negative.
PageSet coveredPageMask(const GsBuffer& buffer, const PixelRect& rect);

// A rectangle of surface samples, right and bottom outside it.
struct SampleRect {
  u32 left = 0;
  u32 top = 0;
  u32 right = 0;
  u32 bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const SampleRect&, const SampleRect&) = default;
};

// A surface as the page bookkeeping sees it: the buffer it caches (a 32-,
// 24- or 16-bit colour or depth format, pages 64 pixels wide) and its size
// in GS pixels.
struct SurfaceShape {
  GsBuffer buffer;
  u32 width = 0;
  u32 height = 0;
};

// The samples of the surface that the pages cover: the union of their areas
// inside the surface, times the render scale. Page p lies at offset
// o = (p - bp / 32) mod 512 from the buffer's first page, and with an
// unaligned base also at o - 1 (the area before it spills into it); an
// offset at or past the surface's page rows is not on the surface.
SampleRect surfacePageRect(const SurfaceShape& surface, const PageSet& pages, u32 scale);
