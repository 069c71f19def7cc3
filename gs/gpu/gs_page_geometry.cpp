#include "gs/gpu/gs_page_geometry.h"

#include <algorithm>
#include <bit>

namespace {

constexpr u32 kSurfacePageWidth = 64;  // every surface format's page

constexpr u32 firstPage(const GsBuffer& b) { return b.bp / kPageBlocks; }
// Pages an area of one page spans: two when the base is not page-aligned.
constexpr u32 pagesPerArea(const GsBuffer& b) { return b.bp % kPageBlocks != 0 ? 2 : 1; }

// Areas r0 .. r1 x c0 .. c0 + columns - 1 of the buffer: each row's pages are
// one run of columns + pagesPerArea - 1. Runs at least a row of pages long
// meet the next row's, and all rows are one run.
void setAreaRows(PageSet& pages, const GsBuffer& b, u32 perRow, u32 r0, u32 r1, u32 c0, u32 columns) {
  const u32 first = firstPage(b) + r0 * perRow + c0, run = columns + pagesPerArea(b) - 1;
  if (run >= perRow) {
    pages.setRange(first, (r1 - r0) * perRow + run);
    return;
  }
  for (u32 r = 0; r <= r1 - r0; ++r) pages.setRange(first + r * perRow, run);
}

}  // namespace

BufferPages::BufferPages(const GsBuffer& buffer) { setGeometry(buffer); }

void BufferPages::reset(const GsBuffer& buffer) {
  for (u64 rows = rowsWritten_; rows != 0; rows &= rows - 1) {
    u64* words = &shapesMarked_[static_cast<u32>(std::countr_zero(rows)) << columnBits_];
    std::fill(words, words + columns_, u64{0});
  }
  rowsWritten_ = 0;
  areaRows_.fill(0);
  setGeometry(buffer);
}

void BufferPages::setGeometry(const GsBuffer& buffer) {
  geometry_ = pageGeometry(buffer.psm, buffer.bw);
  buffer_ = buffer;
  const u32 columnBits = kGsCoordinateBits - geometry_.widthLog2, rowBits = kGsCoordinateBits - geometry_.heightLog2;
  // The high bits of x, then those of y: key = row x columns + column.
  keyMask_ = (u64{kLastGsCoordinate} >> geometry_.heightLog2 << geometry_.heightLog2) << 32 |
             (u64{kLastGsCoordinate} >> geometry_.widthLog2 << geometry_.widthLog2);
  columnBits_ = columnBits;
  columns_ = 1u << columnBits;
  rows_ = 1u << rowBits;
}

void BufferPages::mark(const PixelRect& rect) {
  const s32 x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
  const s32 x1 = std::min(rect.x1, kLastGsCoordinate), y1 = std::min(rect.y1, kLastGsCoordinate);
  if (x1 < x0 || y1 < y0) return;
  const u32 c0 = static_cast<u32>(x0) >> geometry_.widthLog2, c1 = static_cast<u32>(x1) >> geometry_.widthLog2;
  const u32 r0 = static_cast<u32>(y0) >> geometry_.heightLog2, r1 = static_cast<u32>(y1) >> geometry_.heightLog2;
  // c1 is at most 31, and 2 << 31 is 0.
  const u32 columns = (2u << c1) - (1u << c0);
  u32 added = 0;
  for (u32 r = r0; r <= r1; ++r) {
    added |= columns & ~areaRows_[r];
    areaRows_[r] |= columns;
  }
  if (added == 0) return;
  // The shapes that may now be whole start at most a column left of the
  // rectangle and a row above it. Rows as 64-bit words: a shift by 32 is
  // then defined, and a column past the last reads as unmarked.
  for (u32 r = r0 > 0 ? r0 - 1 : 0; r <= r1; ++r) {
    const u64 row = areaRows_[r], next = r + 1 < rows_ ? areaRows_[r + 1] : 0;
    const u64 right = row & row >> 1, below = row & next, square = right & below & next >> 1;
    rowsWritten_ |= u64{1} << r;
    for (u32 c = c0 > 0 ? c0 - 1 : 0; c <= c1; ++c)
      shapesMarked_[r << columnBits_ | c] = (row >> c & 1) | (right >> c & 1) << 1 | (below >> c & 1) << columns_ |
                                            (square >> c & 1) << (columns_ + 1);
  }
}

PageSet BufferPages::pages() const {
  PageSet pages;
  const u32 first = firstPage(buffer_), count = pagesPerArea(buffer_);
  for (u32 r = 0; r < kAreaRows; ++r)
    for (u32 columns = areaRows_[r]; columns != 0; columns &= columns - 1)
      pages.setRange(first + r * geometry_.perRow + static_cast<u32>(std::countr_zero(columns)), count);
  return pages;
}

PageSet pageMask(const GsBuffer& buffer, const PixelRect& rect) {
  PageSet pages;
  const s32 x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
  const s32 x1 = std::min(rect.x1, kLastGsCoordinate), y1 = std::min(rect.y1, kLastGsCoordinate);
  if (x1 < x0 || y1 < y0) return pages;
  const PageGeometry g = pageGeometry(buffer.psm, buffer.bw);
  const u32 c0 = static_cast<u32>(x0) >> g.widthLog2, c1 = static_cast<u32>(x1) >> g.widthLog2;
  setAreaRows(pages, buffer, g.perRow, static_cast<u32>(y0) >> g.heightLog2, static_cast<u32>(y1) >> g.heightLog2, c0,
              c1 - c0 + 1);
  return pages;
}

PageSet coveredPageMask(const GsBuffer& buffer, const PixelRect& rect) {
  PageSet pages;
  if (pagesPerArea(buffer) != 1 || rect.x0 < 0 || rect.y0 < 0) return pages;
  const PageGeometry g = pageGeometry(buffer.psm, buffer.bw);
  const s32 width = 1 << g.widthLog2, height = 1 << g.heightLog2;
  // First page column and row that start inside, and the first past the end.
  const s32 c0 = (rect.x0 + width - 1) >> g.widthLog2;
  const s32 r0 = (rect.y0 + height - 1) >> g.heightLog2;
  const s32 c1 = std::min((std::min(rect.x1, kLastGsCoordinate) + 1) >> g.widthLog2, static_cast<s32>(g.perRow));
  const s32 r1 = (std::min(rect.y1, kLastGsCoordinate) + 1) >> g.heightLog2;
  if (c1 <= c0 || r1 <= r0) return pages;
  setAreaRows(pages, buffer, g.perRow, static_cast<u32>(r0), static_cast<u32>(r1 - 1), static_cast<u32>(c0),
              static_cast<u32>(c1 - c0));
  return pages;
}

SampleRect surfacePageRect(const SurfaceShape& surface, const PageSet& pages, u32 scale) {
  const GsBuffer& b = surface.buffer;
  const u32 perRow = std::max(b.bw, 1u);
  const u32 pageHeight = 1u << psmLayout(b.psm).pageHeightLog2;
  const u32 rows = (surface.height + pageHeight - 1) / pageHeight;
  u32 col0 = UINT32_MAX, row0 = UINT32_MAX, col1 = 0, row1 = 0;
  const auto candidate = [&](u32 offset) {
    const u32 row = offset / perRow;
    if (row >= rows) return;
    const u32 col = offset % perRow;
    col0 = std::min(col0, col);
    col1 = std::max(col1, col);
    row0 = std::min(row0, row);
    row1 = std::max(row1, row);
  };
  const bool unaligned = pagesPerArea(b) != 1;
  pages.forEach([&](u32 page) {
    const u32 offset = (page - firstPage(b)) % PageSet::kPages;
    candidate(offset);
    if (unaligned) candidate((offset + PageSet::kPages - 1) % PageSet::kPages);
  });
  if (col0 == UINT32_MAX) return {};
  SampleRect r{col0 * kSurfacePageWidth, row0 * pageHeight,
               std::min((col1 + 1) * kSurfacePageWidth, surface.width),
               std::min((row1 + 1) * pageHeight, surface.height)};
  if (r.empty()) return {};
  return {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale};
}
