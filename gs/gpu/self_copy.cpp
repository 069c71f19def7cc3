#include "gs/gpu/self_copy.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "gs/gpu/primitive_rects.h"

namespace {

// Texels [first, last] one pixel reads along an axis.
struct TexelSpan {
  s32 first;
  s32 last;
};

// The texel spans of pixels p0..p1 along one axis of the sprite, from the
// coordinate at the low corner (c0 at position x0, 12.4) to the high corner
// (c1 at x1); texels = coordinate x scale. None when a span leaves the
// texture in repeat mode or the mode is a region.
std::optional<std::vector<TexelSpan>> axisSpans(s32 p0, s32 p1, s32 x0, s32 x1, double c0, double c1, double scale,
                                                u32 mode, s32 size) {
  if (mode != kWrapRepeat && mode != kWrapClamp) return std::nullopt;
  std::vector<TexelSpan> spans;
  spans.reserve(static_cast<size_t>(p1 - p0 + 1));
  for (s32 p = p0; p <= p1; ++p) {
    const double u = (c0 + (p * kSubTexels - x0) * (c1 - c0) / (x1 - x0)) * scale;
    s32 first = static_cast<s32>(std::floor(u - kTexelEdgeMargin)), last = static_cast<s32>(std::floor(u + kTexelEdgeMargin));
    if (mode == kWrapClamp) {
      first = std::clamp(first, 0, size - 1), last = std::clamp(last, 0, size - 1);
    } else if (first < 0 || last >= size) {
      return std::nullopt;
    }
    spans.push_back({first, last});
  }
  return spans;
}

}  // namespace

bool selfCopySafe(const GsPrimitive& p) {
  if (p.kind != GsPrimitiveKind::kSprite) return false;
  if (p.fbp != p.tbp || p.fbw != p.tbw || p.fpsm != p.tpsm) return false;
  if (p.ztest && p.zbp == p.tbp) return false;
  const PixelRect r = pixelRect(p);
  if (r.x1 < r.x0 || r.y1 < r.y0) return true;
  if (!p.fst && (p.v[0].Q <= 0 || p.v[1].Q <= 0)) return false;
  const GsVertex& left = p.v[0].x <= p.v[1].x ? p.v[0] : p.v[1];
  const GsVertex& right = p.v[0].x <= p.v[1].x ? p.v[1] : p.v[0];
  const GsVertex& top = p.v[0].y <= p.v[1].y ? p.v[0] : p.v[1];
  const GsVertex& bottom = p.v[0].y <= p.v[1].y ? p.v[1] : p.v[0];
  // FST: U and V in sixteenths of a texel; otherwise S / Q and T / Q of the texture, Q the second vertex's.
  const double q = p.v[1].Q;
  const auto columns =
      p.fst ? axisSpans(r.x0, r.x1, left.x, right.x, left.U, right.U, 1 / kSubTexels, p.wms, p.tw)
            : axisSpans(r.x0, r.x1, left.x, right.x, left.S, right.S, p.tw / q, p.wms, p.tw);
  const auto rows = p.fst ? axisSpans(r.y0, r.y1, top.y, bottom.y, top.V, bottom.V, 1 / kSubTexels, p.wmt, p.th)
                          : axisSpans(r.y0, r.y1, top.y, bottom.y, top.T, bottom.T, p.th / q, p.wmt, p.th);
  if (!columns || !rows) return false;

  // last(j): the last pixel column that reads texel column j of the rectangle.
  std::vector<s32> last(static_cast<size_t>(r.x1 - r.x0 + 1), r.x0 - 1);
  bool readsInside = false;
  for (s32 x = r.x0; x <= r.x1; ++x) {
    const TexelSpan& s = (*columns)[static_cast<size_t>(x - r.x0)];
    for (s32 j = std::max(s.first, r.x0); j <= std::min(s.last, r.x1); ++j) {
      last[static_cast<size_t>(j - r.x0)] = x;
      readsInside = true;
    }
  }
  if (!readsInside) return true;
  bool readAfterWrite = false;  // a column's texel is read after that column was drawn
  for (s32 k = r.x0; k <= r.x1; ++k) readAfterWrite |= last[static_cast<size_t>(k - r.x0)] > k;
  for (s32 i = r.y0; i <= r.y1; ++i) {
    const TexelSpan& s = (*rows)[static_cast<size_t>(i - r.y0)];
    const s32 first = std::max(s.first, r.y0), lastRow = std::min(s.last, r.y1);
    if (first > lastRow) continue;
    if (first < i) return false;                     // a row drawn before
    if (first == i && readAfterWrite) return false;  // its own row, a column drawn before
  }
  return true;
}
