#pragma once
// A picture and its rectangles drawn into a 32-bit pixel buffer in memory, as
// the Linux window's surface holds it: nearest pixel, the source column of
// destination column x being ((2x + 1) * width - 1) / (2 * picture width)
// (rows likewise), which is what ImageMagick's -sample picks.
#include <span>
#include <vector>

#include "common/types.h"
#include "platform/window.h"

namespace platform {

// The byte order of the buffer's pixels.
enum class PixelOrder : u8 {
  kBgrx,  // B, G, R, X in memory: red and blue of the picture swap places
  kRgbx,  // R, G, B, X: the picture's own order
};

struct PixelBuffer {
  u32* pixels = nullptr;
  int pitch = 0;  // pixels from one row to the next
  int width = 0;
  int height = 0;
  PixelOrder order = PixelOrder::kBgrx;
};

// Draws `draw` into the buffer; rectangles are clipped to it.
class PictureDrawer {
public:
  void draw(const PictureDraw& draw, const PixelBuffer& out);

private:
  // Source column of each destination column, for one pair of widths.
  const std::vector<u32>& columns(int sourceWidth, int pictureWidth);

  std::vector<u32> columns_;
  int columnsSource_ = -1;
  int columnsPicture_ = -1;
};

// R in bits 0-7 and B in 16-23 exchanged: the B, G, R, X order of a
// little-endian XRGB pixel, which the window surfaces and GDI take.
inline u32 swapRedBlue(u32 p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16; }

// The source index that destination index x picks out of `source` for a
// destination of `picture` (both above 0).
inline u32 sampledIndex(u32 x, u32 source, u32 picture) {
  return static_cast<u32>(((2 * u64{x} + 1) * source - 1) / (2 * u64{picture}));
}

}  // namespace platform
