#include "platform/picture_draw.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr u32 kBlack = 0;

Rect clipped(Rect r, int width, int height) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return r;
}

// R in bits 0-7 and B in 16-23 exchanged, as a B, G, R, X buffer wants them.
inline u32 swapRedBlue(u32 p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16; }

u32 inOrder(u32 colour, PixelOrder order) { return order == PixelOrder::kBgrx ? swapRedBlue(colour) : colour; }

void fill(const PixelBuffer& out, const Rect& rect, u32 value) {
  const Rect r = clipped(rect, out.width, out.height);
  if (r.empty()) return;
  for (int y = r.top; y < r.bottom; ++y) {
    u32* row = out.pixels + static_cast<size_t>(y) * static_cast<size_t>(out.pitch);
    std::fill(row + r.left, row + r.right, value);
  }
}

// One destination row made from one source row: only stores, never reads of
// the destination.
template <PixelOrder kOrder>
void scaleRow(u32* out, const u32* source, const u32* columns, int count) {
  for (int i = 0; i < count; ++i) {
    const u32 p = source[columns[i]];
    out[i] = kOrder == PixelOrder::kBgrx ? swapRedBlue(p) : p;
  }
}

}  // namespace

const std::vector<u32>& PictureDrawer::columns(int sourceWidth, int pictureWidth) {
  if (sourceWidth != columnsSource_ || pictureWidth != columnsPicture_) {
    columns_.resize(static_cast<size_t>(pictureWidth));
    for (int x = 0; x < pictureWidth; ++x) {
      columns_[size_t(x)] = sampledIndex(static_cast<u32>(x), static_cast<u32>(sourceWidth), static_cast<u32>(pictureWidth));
    }
    columnsSource_ = sourceWidth;
    columnsPicture_ = pictureWidth;
  }
  return columns_;
}

void PictureDrawer::draw(const PictureDraw& d, const PixelBuffer& out) {
  const u32 black = inOrder(kBlack, out.order);
  for (const Rect& r : d.bars) fill(out, r, black);
  const Rect p = d.picture;
  const Rect visible = clipped(p, out.width, out.height);
  if (!visible.empty() && d.width > 0 && d.height > 0 &&
      d.pixels.size() >= static_cast<size_t>(d.width) * static_cast<size_t>(d.height)) {
    const std::vector<u32>& cols = columns(d.width, p.width());
    const u32* firstColumn = cols.data() + (visible.left - p.left);
    const int count = visible.width();
    const size_t pitch = static_cast<size_t>(out.pitch);
    const u32* lastSource = nullptr;
    const u32* lastRow = nullptr;
    for (int y = visible.top; y < visible.bottom; ++y) {
      const u32 sy = sampledIndex(static_cast<u32>(y - p.top), static_cast<u32>(d.height), static_cast<u32>(p.height()));
      const u32* source = d.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(d.width);
      u32* row = out.pixels + static_cast<size_t>(y) * pitch + visible.left;
      if (source == lastSource) {
        // A source row shown again: the row already made is copied.
        std::memcpy(row, lastRow, static_cast<size_t>(count) * sizeof(u32));
      } else if (out.order == PixelOrder::kBgrx) {
        scaleRow<PixelOrder::kBgrx>(row, source, firstColumn, count);
      } else {
        scaleRow<PixelOrder::kRgbx>(row, source, firstColumn, count);
      }
      lastSource = source;
      lastRow = row;
    }
  }
  for (const Rect& r : d.boxes) fill(out, r, black);
  for (const Rect& r : d.lit) fill(out, r, inOrder(d.litColour, out.order));
}

}  // namespace platform
