#pragma once
// Which 8 KiB pages a rectangle of a buffer touches, which it covers whole,
// and where given pages lie on a surface. Every storage mode tiles a page
// with a fixed rectangle of pixels, so a rectangle's pages are whole page
// rows and columns; a base that is not a multiple of 32 blocks makes each
// page-sized area straddle two pages.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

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
// end. A rectangle is clipped, tested and shifted to areas as one vector of
// its four corners, then costs two stores.
class BufferPages {
public:
  explicit BufferPages(const GsBuffer& buffer)
      : geometry_(pageGeometry(buffer.psm, buffer.bw)),
        buffer_(buffer),
        areaShifts_(_mm_setr_epi32(static_cast<int>(geometry_.widthLog2), static_cast<int>(geometry_.heightLog2),
                                   static_cast<int>(geometry_.widthLog2), static_cast<int>(geometry_.heightLog2))) {}

  void add(const PixelRect& rect) {
    static_assert(sizeof(PixelRect) == 16 && offsetof(PixelRect, x1) == 8);
    // Loaded as its two 64-bit halves: a rectangle just made by a function
    // lies in two 64-bit stores (or registers), and one 128-bit load of both
    // would wait for them to reach the cache.
    __m128i corners = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rect.x0)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rect.x1)));
    // x0 and y0 at least 0, x1 and y1 at most 2,047.
    corners = _mm_max_epi32(corners, _mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
    corners = _mm_min_epi32(corners, _mm_setr_epi32(INT32_MAX, INT32_MAX, kLastGsCoordinate, kLastGsCoordinate));
    // Empty when x0 > x1 or y0 > y1; otherwise every corner is in 0 .. 2,047.
    const __m128i reversed = _mm_cmpgt_epi32(corners, _mm_shuffle_epi32(corners, _MM_SHUFFLE(1, 0, 3, 2)));
    if ((_mm_movemask_ps(_mm_castsi128_ps(reversed)) & 0b11) != 0) return;
    // Areas c0, r0, c1, r1, and the mask of columns c0 .. c1 as (2 << c1) -
    // (1 << c0): c1 is at most 31, and 2 << 31 is 0.
    const __m128i areas = _mm_srlv_epi32(corners, areaShifts_);
    const __m128i bits = _mm_sllv_epi32(_mm_setr_epi32(1, 0, 2, 0), areas);
    const __m128i columnMask = _mm_sub_epi32(_mm_shuffle_epi32(bits, _MM_SHUFFLE(3, 2, 1, 2)), bits);
    // The mask, r0 and r1 in lanes 0 to 2, the first two taken as one.
    const __m128i wanted = _mm_blend_epi32(columnMask, _mm_shuffle_epi32(areas, _MM_SHUFFLE(3, 3, 1, 0)), 0b0110);
    const u64 low = static_cast<u64>(_mm_cvtsi128_si64(wanted));
    const u32 columns = static_cast<u32>(low), r0 = static_cast<u32>(low >> 32);
    const u32 r1 = static_cast<u32>(_mm_extract_epi32(wanted, 2));
    // The first and last rows unconditionally (the same row twice for a short
    // rectangle): a loop of one or two rows would mispredict on half of them.
    firstRows_[r0] |= columns;
    lastRows_[r1] |= columns;
    if (r1 > r0 + 1) [[unlikely]]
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
  __m128i areaShifts_;  // page width and height, log 2, for each corner
  std::array<u32, kAreaRows> firstRows_{};
  std::array<u32, kAreaRows> lastRows_{};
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
