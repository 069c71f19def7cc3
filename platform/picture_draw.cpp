#include "platform/picture_draw.h"

#include <algorithm>
#include <immintrin.h>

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

u32 inOrder(u32 colour, PixelOrder order) { return order == PixelOrder::kBgrx ? swapRedBlue(colour) : colour; }

constexpr size_t kLanes = 8;  // 32-bit pixels in a 256-bit register

// Writes count pixels: vector(i) gives the 8 from i on, scalar(i) the last
// few. Only stores: the destination is never read.
template <typename Vector, typename Scalar>
void storeRow(u32* out, size_t count, Vector vector, Scalar scalar) {
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), vector(i));
  for (; i < count; ++i) out[i] = scalar(i);
}

void fill(const PixelBuffer& out, const Rect& rect, u32 value) {
  const Rect r = clipped(rect, out.width, out.height);
  if (r.empty()) return;
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  for (int y = r.top; y < r.bottom; ++y) {
    u32* row = out.pixels + static_cast<size_t>(y) * static_cast<size_t>(out.pitch) + r.left;
    storeRow(row, static_cast<size_t>(r.width()), [v](size_t) { return v; }, [value](size_t) { return value; });
  }
}

// One destination row made from one source row of `width` pixels, through
// the column table; red and blue swapped by a byte shuffle for a B, G, R, X
// buffer. Where 8 destination pixels take their pixels from 8 neighbouring
// source pixels (always, when the picture is enlarged), those are loaded
// once and permuted; otherwise gathered.
template <PixelOrder kOrder>
void scaleRow(u32* out, const u32* source, u32 width, const u32* columns, size_t count) {
  const __m256i swap = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                        2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  storeRow(
      out, count,
      [&](size_t i) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
        const u32 first = columns[i];
        __m256i p;
        if (columns[i + kLanes - 1] - first < kLanes && first + kLanes <= width) {
          const __m256i near = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + first));
          p = _mm256_permutevar8x32_epi32(near, _mm256_sub_epi32(index, _mm256_set1_epi32(static_cast<int>(first))));
        } else {
          p = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), index, 4);
        }
        return kOrder == PixelOrder::kBgrx ? _mm256_shuffle_epi8(p, swap) : p;
      },
      [&](size_t i) {
        const u32 p = source[columns[i]];
        return kOrder == PixelOrder::kBgrx ? swapRedBlue(p) : p;
      });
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
    const size_t count = static_cast<size_t>(visible.width());
    const size_t pitch = static_cast<size_t>(out.pitch);
    const u32* lastSource = nullptr;
    const u32* lastRow = nullptr;
    for (int y = visible.top; y < visible.bottom; ++y) {
      const u32 sy = sampledIndex(static_cast<u32>(y - p.top), static_cast<u32>(d.height), static_cast<u32>(p.height()));
      const u32* source = d.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(d.width);
      u32* row = out.pixels + static_cast<size_t>(y) * pitch + visible.left;
      if (source == lastSource) {
        // A source row shown again: the row already made is copied.
        std::memcpy(row, lastRow, count * sizeof(u32));
      } else if (out.order == PixelOrder::kBgrx) {
        scaleRow<PixelOrder::kBgrx>(row, source, static_cast<u32>(d.width), firstColumn, count);
      } else {
        scaleRow<PixelOrder::kRgbx>(row, source, static_cast<u32>(d.width), firstColumn, count);
      }
      lastSource = source;
      lastRow = row;
    }
  }
  for (const Rect& r : d.boxes) fill(out, r, black);
  for (const Rect& r : d.lit) fill(out, r, inOrder(d.litColour, out.order));
}

}  // namespace platform
