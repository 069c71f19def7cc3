#pragma once
// Which 8 KiB pages a rectangle of a buffer touches, which it covers whole,
// and where given pages lie on a surface. Every storage mode tiles a page
// with a fixed rectangle of pixels, so a rectangle's pages are whole page
// rows and columns; a base that is not a multiple of 32 blocks makes each
// page-sized area straddle two pages.
#include <array>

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
  constexpr bool empty() const { return x1 < x0 || y1 < y0; }
};

// Whether two rectangles share a pixel.
constexpr bool rectsIntersect(const PixelRect& a, const PixelRect& b) {
  return !a.empty() && !b.empty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
// The rectangle that spans both; an empty one adds nothing.
constexpr PixelRect unitedRect(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1, a.y1 > b.y1 ? a.y1 : b.y1};
}

// Pixels of one page, and pages per buffer row for a buffer width bw.
struct PageGeometry {
  u32 widthLog2;
  u32 heightLog2;
  u32 perRow;
};
constexpr PageGeometry pageGeometry(u32 psm, u32 bw) {
  const PsmLayout layout = psmLayout(psm);
  // 8- and 4-bit pages are 128 pixels wide: half as many per row, at least one.
  const u32 perRow = layout.halfWidth ? bw / 2 : bw;
  return {layout.pageWidthLog2, layout.pageHeightLog2, perRow != 0 ? perRow : 1};
}

inline constexpr s32 kLastGsCoordinate = 2047;  // coordinates are 11 bits

// The pages of many rectangles of one buffer (a run's primitives). Each
// rectangle marks its page-sized areas in a bitmap of the buffer's 2,048 x
// 2,048 pixels, a row of areas a word; the areas become pages once, at the
// end. A rectangle costs a few shifts and two stores.
class BufferPages {
public:
  explicit constexpr BufferPages(const GsBuffer& buffer)
      : geometry_(pageGeometry(buffer.psm, buffer.bw)), buffer_(buffer) {}

  void add(const PixelRect& rect) {
    const s32 x0 = rect.x0 > 0 ? rect.x0 : 0, y0 = rect.y0 > 0 ? rect.y0 : 0;
    const s32 x1 = rect.x1 < kLastGsCoordinate ? rect.x1 : kLastGsCoordinate;
    const s32 y1 = rect.y1 < kLastGsCoordinate ? rect.y1 : kLastGsCoordinate;
    if (x1 < x0 || y1 < y0) return;
    const u32 c0 = static_cast<u32>(x0) >> geometry_.widthLog2, c1 = static_cast<u32>(x1) >> geometry_.widthLog2;
    const u32 r0 = static_cast<u32>(y0) >> geometry_.heightLog2, r1 = static_cast<u32>(y1) >> geometry_.heightLog2;
    const u32 columns = (u32{2} << c1) - (u32{1} << c0);  // c1 is at most 31
    // The first and last rows unconditionally (the same row twice for a short
    // rectangle): a loop of one or two rows would mispredict on half of them.
    firstRows_[r0] |= columns;
    lastRows_[r1] |= columns;
    for (u32 r = r0 + 1; r < r1; ++r) firstRows_[r] |= columns;
  }

  // The pages of the areas marked: area (c, r) is page (bp / 32 + r x pages
  // per row + c) mod 512 and, with an unaligned base, the next page too.
  PageSet pages() const;

private:
  // Rows of page-sized areas in 2,048 pixels: 64 for the shortest pages.
  static constexpr u32 kAreaRows = 64;

  PageGeometry geometry_;
  GsBuffer buffer_;
  std::array<u32, kAreaRows> firstRows_{};
  std::array<u32, kAreaRows> lastRows_{};
};

// Pages the rectangle touches: corners clipped to 0 .. 2,047, the empty set
// for an empty rectangle. With an unaligned base, the page after each one
// too.
PageSet pageMask(const GsBuffer& buffer, const PixelRect& rect);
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
