/*
 * Turns a record's vertices, in 12.4 fixed point, into the inclusive pixel rows it may draw in,
 * clamps them to the scissor and the 2,048 rows, and packs the 16-row bands covering them into a
 * BandSpan. Each kind has its own row rule. Two predicates say when rows in different bands of one
 * record cannot be drawn independently.
 */
#include "gs/gs_bands.h"

#include <algorithm>
#include <bit>

namespace {

// The static_assert keeps the band height a power of two, so a right shift gives a row's band.
constexpr int kBandShift = std::countr_zero(unsigned{BandRows::kBandHeight});
static_assert(1 << kBandShift == BandRows::kBandHeight);
constexpr int kSubpixelShift = 4;  // 12.4 coordinates
constexpr int kHalfPixel = 8;
constexpr int kPixelCeiling = 15;
constexpr int kPageWidth = 64;  // pixels of a page row per unit of FBW, in every frame and depth format

}  // namespace

bool recordRows(GsPrimitiveKind kind, const GsVertex* v, const GsDrawState& state, int& first, int& last) {
  const s32 y0 = v[0].y;
  const s32 y1 = v[1].y;
  const s32 y2 = v[2].y;
  switch (kind) {
    case GsPrimitiveKind::kPoint:
      // Rounds to the nearest row: y 0x28 (2.5) gives (40+8)>>4 = 3.
      first = last = (y0 + kHalfPixel) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kLine:
    case GsPrimitiveKind::kLineStrip:
      // Lines take every row they touch: floor of the top, ceiling of the bottom.
      first = std::min(y0, y1) >> kSubpixelShift;
      last = (std::max(y0, y1) + kPixelCeiling) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kSprite:
      // Rows whose top edge lies in [min, max): y 0x18 and 0x40 give first 2 and last
      // ((64+15)>>4)-1 = 3.
      first = (std::min(y0, y1) + kPixelCeiling) >> kSubpixelShift;
      last = ((std::max(y0, y1) + kPixelCeiling) >> kSubpixelShift) - 1;
      break;
    case GsPrimitiveKind::kTriangle:
    case GsPrimitiveKind::kTriangleStrip:
    case GsPrimitiveKind::kTriangleFan:
      first = (std::min({y0, y1, y2}) + kPixelCeiling) >> kSubpixelShift;
      // Same rows as sprites: (64-1)>>4 = 3 for a bottom at 0x40.
      last = (std::max({y0, y1, y2}) - 1) >> kSubpixelShift;
      break;
    case GsPrimitiveKind::kUndefined:
      return false;
  }
  first = std::max(first, state.sy0);
  last = std::min({last, state.sy1, BandRows::kRows - 1});
  // A record wholly above row 0 or outside the scissor draws in no band.
  return last >= first && last >= 0;
}

BandSpan recordBands(GsPrimitiveKind kind, const GsVertex* v, const GsDrawState& state) {
  int first = 0;
  int last = 0;
  if (!recordRows(kind, v, state, first, last)) return kNoBands;
  // A negative first row counts from band 0; rows 20 to 40 give bands 1 and 2, packed as 0x0102.
  const u32 firstBand = static_cast<u32>(std::max(first, 0)) >> kBandShift;
  const u32 lastBand = static_cast<u32>(last) >> kBandShift;
  return static_cast<BandSpan>(firstBand << 8 | lastBand);
}

bool rowsShareWords(const GsDrawState& state) {
  // Widened to 64 bits before the product; with FBW 10, a scissor reaching x 640 crosses into
  // other rows' pages.
  return static_cast<s64>(state.sx1) >= s64{kPageWidth} * state.fbw || state.wrapsMemory;
}

bool readsAcrossBands(const GsDrawState& state) {
  return state.texFeedback || state.fbZOverlap || rowsShareWords(state);
}
