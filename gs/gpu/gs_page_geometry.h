#pragma once
// Which 8 KiB pages a rectangle of a buffer touches, which it covers whole,
// and where given pages lie on a surface. Every storage mode tiles a page
// with a fixed rectangle of pixels, so a rectangle's pages are whole page
// rows and columns; a base that is not a multiple of 32 blocks makes each
// page-sized area straddle two pages.
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

inline constexpr u32 kGsCoordinateBits = 11;
inline constexpr s32 kLastGsCoordinate = (1 << kGsCoordinateBits) - 1;

// The pages of many rectangles of one buffer (a run's primitives). Each
// rectangle marks its page-sized areas in a bitmap of the buffer's 2,048 x
// 2,048 pixels, a row of areas a word; the areas become pages once, at the
// end. Most rectangles of a run fall on areas marked before, so a rectangle
// is first looked up: its corners' areas, as keys row x columns + column
// gathered by one bit extraction each, name its first area and its shape
// (the second key minus the first), and a word per area says which shapes
// from there are marked whole. The lookup spans x below 1,024 only: areas
// then have at most 16 columns, so shapes up to three rows high fit a word
// and need no second test (a frame that wide is rare; rectangles past it
// are marked the long way, as exactly). A hit costs no store; a miss marks
// the bitmap and brings the words around the rectangle up to date. A run's
// rectangles in bulk are looked up eight at a time in vector lanes.
class BufferPages {
public:
  explicit BufferPages(const GsBuffer& buffer);
  // Forgets the areas marked and takes another buffer: clears the words of
  // the key rows written, not all 16 KiB of them.
  void reset(const GsBuffer& buffer);

  void add(const PixelRect& rect) {
    static_assert(std::endian::native == std::endian::little && offsetof(PixelRect, y0) == offsetof(PixelRect, x0) + 4 &&
                  offsetof(PixelRect, y1) == offsetof(PixelRect, x1) + 4);
    // Each corner as one word, x low and y high.
    u64 first = 0, last = 0;
    std::memcpy(&first, &rect.x0, sizeof first);
    std::memcpy(&last, &rect.x1, sizeof last);
    if (((first | last) & kOutsideCorner) == 0) [[likely]] {
      const u64 area = _pext_u64(first, keyMask_), shape = _pext_u64(last, keyMask_) - area;
      // An empty rectangle found here marks nothing, as it should; one whose
      // shape wraps or is large is marked the long way.
      if (shape < kShapes && (shapesMarked_[area] >> shape & 1) != 0) [[likely]]
        return;
    }
    mark(rect);
  }
  // The rectangles in bulk, as add() of each: eight at a time, their keys
  // worked out together and their words fetched by two gathers. A group
  // with a rectangle outside the lookup or not found whole takes add() one
  // rectangle at a time.
  void add(std::span<const PixelRect> rects);
  // Rectangles a caller holds back to add in bulk.
  static constexpr u32 kBulkRects = 256;

  // The pages of the areas marked: area (c, r) is page (bp / 32 + r x pages
  // per row + c) mod 512 and, with an unaligned base, the next page too.
  PageSet pages() const;

private:
  // Rows of page-sized areas in 2,048 pixels: 64 for the shortest pages.
  static constexpr u32 kAreaRows = 64;
  // Pixels across the lookup, and its areas in all: 16 columns of the
  // narrowest pages by 64 rows of the shortest.
  static constexpr u32 kLookupWidthBits = kGsCoordinateBits - 1;
  static constexpr u32 kLookupAreas = 1024;
  // Shapes a word per area tells: one or two columns by one to three rows,
  // at bits row x columns + column.
  static constexpr u64 kShapes = 64;
  static constexpr u32 kShapeRows = 3;
  // Bits of a corner word outside the lookup: x past 1,023 or y past 2,047.
  static constexpr u64 kOutsideCorner =
      ~(u64{kLastGsCoordinate} << 32 | u64{(1u << kLookupWidthBits) - 1});
  // The same for a corner in two 16-bit lanes, x low and y high.
  static constexpr u32 kOutsideLanes =
      (0xFFFFu << kGsCoordinateBits & 0xFFFFu) << 16 | (0xFFFFu << kLookupWidthBits & 0xFFFFu);

  void mark(const PixelRect& rect);
  // The bulk lookup's way out: add() of each.
  [[gnu::noinline]] void addEach(std::span<const PixelRect> rects);
  void setGeometry(const GsBuffer& buffer);

  // The keys of the bulk lookup from coordinates in 16-bit lanes, x and y
  // alternating, as 32-bit pairs: each lane's multiplier whose product's
  // high half is its area column or row, and the weights of column and row
  // in the key.
  u32 areaMultipliers_ = 0;
  u32 keyWeights_ = 0;
  PageGeometry geometry_{};
  GsBuffer buffer_;
  u64 keyMask_ = 0;     // the bits of a corner word that make its area's key
  u32 columnBits_ = 0;  // log 2 of the area columns in the lookup
  u32 columns_ = 0;     // area columns in the lookup, rows in 2,048 pixels
  u32 rows_ = 0;
  std::array<u32, kAreaRows> areaRows_{};
  std::array<u64, kLookupAreas> shapesMarked_{};  // by key of the first area
  u64 rowsWritten_ = 0;                     // key rows with a word set
};

// Pages the rectangle touches: corners clipped to 0 .. 2,047, the empty set
// for an empty rectangle. With an unaligned base, the page after each one
// too. Each row of page-sized areas is one run of pages, so a rectangle costs
// a word operation or two per row instead of the bitmap of BufferPages.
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
