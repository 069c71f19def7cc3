#include "gs/gpu/gs_page_geometry.h"

#include <algorithm>
#include <bit>
#include <immintrin.h>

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

constexpr bool pagesAtLeastTwoPixels() {
  constexpr u32 kStorageModes = 64;
  for (u32 psm = 0; psm < kStorageModes; ++psm)
    if (psmLayout(psm).pageWidthLog2 == 0 || psmLayout(psm).pageHeightLog2 == 0) return false;
  return true;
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
  const u32 columnBits = kLookupWidthBits - geometry_.widthLog2, rowBits = kGsCoordinateBits - geometry_.heightLog2;
  // The high bits of x below the lookup's width, then those of y: key =
  // row x columns + column.
  const u64 lookupX = (u64{1} << kLookupWidthBits) - 1;
  keyMask_ = (u64{kLastGsCoordinate} >> geometry_.heightLog2 << geometry_.heightLog2) << 32 |
             (lookupX >> geometry_.widthLog2 << geometry_.widthLog2);
  // Dividing by 2^k is multiplying by 2^(16 - k) and keeping the high half;
  // 2^(16 - k) fits a lane for k of at least 1.
  static_assert(pagesAtLeastTwoPixels());
  areaMultipliers_ = (0x10000u >> geometry_.heightLog2) << 16 | 0x10000u >> geometry_.widthLog2;
  keyWeights_ = (1u << columnBits) << 16 | 1u;
  columnBits_ = columnBits;
  columns_ = 1u << columnBits;
  rows_ = 1u << rowBits;
}

namespace {

// The corners of four rectangles in 16-bit lanes, x and y alternating,
// narrowed with signed saturation: a coordinate outside the lookup keeps a
// bit of BufferPages::kOutsideLanes. Their 64-bit lanes hold rectangles 0,
// 2, 1 and 3.
__m256i narrowedCorners(const PixelRect* rects) {
  static_assert(sizeof(PixelRect) == 16);
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rects));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rects + 2));
  return _mm256_packs_epi32(first, second);
}

}  // namespace

void BufferPages::add(std::span<const PixelRect> rects) {
  constexpr size_t kGroup = 8;
  const __m256i outside = _mm256_set1_epi32(static_cast<int>(kOutsideLanes));
  const __m256i multipliers = _mm256_set1_epi32(static_cast<int>(areaMultipliers_));
  const __m256i weights = _mm256_set1_epi32(static_cast<int>(keyWeights_));
  const __m256i one = _mm256_set1_epi64x(1);
  const auto* words = reinterpret_cast<const long long*>(shapesMarked_.data());
  // Bit 0 of each 64-bit lane: whether the lookup has that rectangle's shape
  // whole. Keys as add() makes them, first low and last high; a shape that
  // wraps or is too large shifts its word out.
  const auto found = [&](__m256i corners) {
    const __m256i keys = _mm256_madd_epi16(_mm256_mulhi_epu16(corners, multipliers), weights);
    const __m256i area = _mm256_blend_epi32(keys, _mm256_setzero_si256(), 0xAA);
    const __m256i shape = _mm256_sub_epi64(_mm256_srli_epi64(keys, 32), area);
    return _mm256_srlv_epi64(_mm256_i64gather_epi64(words, area, sizeof(u64)), shape);
  };
  size_t i = 0;
  for (; i + kGroup <= rects.size(); i += kGroup) {
    const __m256i low = narrowedCorners(&rects[i]), high = narrowedCorners(&rects[i + kGroup / 2]);
    if (_mm256_testz_si256(_mm256_or_si256(low, high), outside) &&
        _mm256_testc_si256(_mm256_and_si256(found(low), found(high)), one)) [[likely]]
      continue;
    addEach(rects.subspan(i, kGroup));
  }
  addEach(rects.subspan(i));
}

void BufferPages::addEach(std::span<const PixelRect> rects) {
  for (const PixelRect& rect : rects) add(rect);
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
  // rectangle and two rows above it, in the lookup's columns. Rows as 64-bit
  // words: a shift by 32 is then defined, and a column past the last reads
  // as unmarked.
  if (c0 >= columns_) return;
  const u32 cLast = std::min(c1, columns_ - 1);
  const u64 lookupColumns = (u64{1} << columns_) - 1;
  for (u32 r = r0 >= kShapeRows - 1 ? r0 - (kShapeRows - 1) : 0; r <= r1; ++r) {
    // Bit down x columns + c of each: column c (and c + 1) whole from row r
    // through row r + down.
    u64 whole = areaRows_[r], single = 0, pair = 0, rowsMask = 0;
    for (u32 down = 0; down < kShapeRows; ++down) {
      if (down > 0) whole &= r + down < rows_ ? areaRows_[r + down] : 0;
      single |= (whole & lookupColumns) << (down * columns_);
      pair |= (whole & whole >> 1 & lookupColumns) << (down * columns_);
      rowsMask |= u64{1} << (down * columns_);
    }
    rowsWritten_ |= u64{1} << r;
    for (u32 c = c0 > 0 ? c0 - 1 : 0; c <= cLast; ++c)
      shapesMarked_[r << columnBits_ | c] = (single >> c & rowsMask) | (pair >> c & rowsMask) << 1;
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
