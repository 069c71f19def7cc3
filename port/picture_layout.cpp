/*
 * Turns a client size into the rectangles a renderer fills: the letterboxed picture, up to four
 * black bars around it, and the frame-rate counter. The counter is a box plus one square for each
 * lit glyph cell. Every rectangle is clipped to the client area. fitClientSize, on its own,
 * centres a framed window on a work area and scales its client size down when it does not fit.
 */
#include "port/picture_layout.h"

#include <algorithm>
#include <cmath>

#include "common/frame_rate_glyphs.h"
#include "common/letterbox.h"

namespace {

// The counter's box: one cell below the top edge, 7 cells high.
constexpr int kBoxTop = 1;
// The box runs from cell row 1 to cell row 8, and the glyphs start one cell below its top edge.
constexpr int kBoxBottom = 8;
constexpr int kFirstGlyphRow = 2;

using platform::Rect;

// Kept only when it has pixels inside the client area, clipped to it.
void addClipped(std::vector<Rect>& out, Rect r, const Rect& client) {
  r.left = std::max(r.left, client.left);
  r.top = std::max(r.top, client.top);
  r.right = std::min(r.right, client.right);
  r.bottom = std::min(r.bottom, client.bottom);
  if (!r.empty()) out.push_back(r);
}

}  // namespace

PictureLayout layoutPicture(int cw, int ch, bool wide, std::string_view counterText) {
  PictureLayout layout;
  if (cw <= 0 || ch <= 0) return layout;
  const Rect client{0, 0, cw, ch};
  const Letterbox box = letterbox(cw, ch, wide);
  const int dw = box.width;
  const int dh = box.height;
  const int x0 = box.left;
  const int y0 = box.top;
  layout.picture = {x0, y0, x0 + dw, y0 + dh};
  // Top, bottom, left and right bars in that order; addClipped drops a bar with no area, as when
  // the picture fills that side.
  addClipped(layout.bars, {0, 0, cw, y0}, client);
  addClipped(layout.bars, {0, y0 + dh, cw, ch}, client);
  addClipped(layout.bars, {0, y0, x0, y0 + dh}, client);
  addClipped(layout.bars, {x0 + dw, y0, cw, y0 + dh}, client);
  if (counterText.empty()) return layout;

  const int s = fpsCell(ch);
  const int n = static_cast<int>(counterText.size());
  const int x = fpsBoxLeft(cw, n, s);
  layout.cell = s;
  // The box is kFpsCellsPerChar cells per character plus one more, so each glyph sits one cell in
  // from the start of its character.
  addClipped(layout.boxes, {x, kBoxTop * s, x + (kFpsCellsPerChar * n + 1) * s, kBoxBottom * s}, client);
  for (int i = 0; i < n; ++i) {
    const u16 glyph = fpsGlyph(counterText[size_t(i)]);
    for (int row = 0; row < kFpsGlyphRows; ++row) {
      for (int col = 0; col < kFpsGlyphColumns; ++col) {
        // The highest bit in use is the top-left cell and bit 0 the bottom-right; for 5 rows of 3
        // columns, row 1 column 2 reads bit 15 - 1 - 3 - 2 = 9.
        const int bit = kFpsGlyphRows * kFpsGlyphColumns - 1 - kFpsGlyphColumns * row - col;
        if ((glyph >> bit & 1) == 0) continue;
        const int left = x + (kFpsCellsPerChar * i + 1 + col) * s;
        const int top = (row + kFirstGlyphRow) * s;
        addClipped(layout.lit, {left, top, left + s, top + s}, client);
      }
    }
  }
  return layout;
}

Rect fitClientSize(const Rect& work, platform::Size frame, int w, int h) {
  const int availableWidth = work.width() - frame.width;
  const int availableHeight = work.height() - frame.height;
  // Scaled by the smaller ratio, so both sides fit and the shape is kept. Work 1920x1080 with
  // frame 16x40 leaves 1904x1040; for 2560x1440, s = min(0.722, 0.744), which gives 1848 wide and
  // about 1040 high.
  if ((w > availableWidth || h > availableHeight) && w > 0 && h > 0) {
    const double s = std::min(static_cast<double>(availableHeight) / h, static_cast<double>(availableWidth) / w);
    w = static_cast<int>(std::trunc(s * w));
    h = static_cast<int>(std::trunc(s * h));
  }
  // Integer halving puts an odd spare pixel on the right or bottom side.
  const int left = work.left + (work.width() - (frame.width + w)) / 2;
  const int top = work.top + (work.height() - (frame.height + h)) / 2;
  return {left, top, left + frame.width + w, top + frame.height + h};
}
