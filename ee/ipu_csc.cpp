// CSC: one macroblock of 8-bit Y, Cb and Cr samples to RGB32 or RGB16, with
// the alpha that the thresholds TH0 and TH1 give.
#include <algorithm>
#include <cstring>

#include "ee/ipu.h"

namespace {

constexpr u32 kRgb16 = 1u << 27;  // OFM
constexpr u64 kRawMacroblockBytes = 384;
constexpr u64 kRawMacroblockBits = kRawMacroblockBytes * 8;
constexpr unsigned kSide = 16;
constexpr unsigned kPixels = kSide * kSide;
constexpr unsigned kChromaSide = 8;
constexpr size_t kCbOffset = 256;
constexpr size_t kCrOffset = 320;

constexpr u8 kAlphaClear = 0;
constexpr u8 kAlphaHalf = 0x40;
constexpr u8 kAlphaOpaque = 0x80;
constexpr u16 kRgb16Alpha = 0x8000;

// The conversion in double precision, each product once per sample value:
// Y' = (Y - 16) 1.164, R = Cr' 1.596 + Y', G = (Y' - Cr' 0.813) - Cb' 0.391,
// B = Cb' 2.018 + Y', with Cb' and Cr' the samples less 128.
struct Products {
  std::array<double, 256> luma, crRed, crGreen, cbGreen, cbBlue;
};
constexpr Products makeProducts() {
  Products p{};
  for (int v = 0; v < 256; ++v) {
    const double chroma = v - 128.0;
    p.luma[v] = (v - 16) * 1.164;
    p.crRed[v] = chroma * 1.596;
    p.crGreen[v] = chroma * 0.813;
    p.cbGreen[v] = chroma * 0.391;
    p.cbBlue[v] = chroma * 2.018;
  }
  return p;
}
constexpr Products kProducts = makeProducts();

// Half away from zero, clamped to a byte: whatever is negative rounds to at
// most 0, and the conversion to int truncates as the rounding does.
int toByte(double t) { return t < 0 ? 0 : std::min(static_cast<int>(t + 0.5), 255); }

}  // namespace

void Ipu::csc() {
  waitForOutputRoom();
  const u64 start = (bitPos + 7) / 8 * 8;
  if (!fetch(start - bitPos + kRawMacroblockBits)) throw Starved{};
  const u8* raw = reinterpret_cast<const u8*>(input.data()) + start / 8;
  const bool rgb16 = (cmd & kRgb16) != 0;
  const size_t old = output.size();
  output.resize(old + kPixels * (rgb16 ? sizeof(u16) : sizeof(u32)));
  u8* out = output.data() + old;
  for (unsigned r = 0; r < kSide; ++r) {
    for (unsigned c = 0; c < kSide; ++c) {
      const size_t chroma = (r / 2) * kChromaSide + c / 2;
      const u8 cb = raw[kCbOffset + chroma];
      const u8 cr = raw[kCrOffset + chroma];
      const double y = kProducts.luma[raw[r * kSide + c]];
      const int red = toByte(kProducts.crRed[cr] + y);
      const int green = toByte((y - kProducts.crGreen[cr]) - kProducts.cbGreen[cb]);
      const int blue = toByte(kProducts.cbBlue[cb] + y);
      // All three below a threshold: the largest is.
      const u32 largest = static_cast<u32>(std::max({red, green, blue}));
      const u8 alpha = largest < th0 ? kAlphaClear : largest < th1 ? kAlphaHalf : kAlphaOpaque;
      if (rgb16) {
        const u16 pixel = static_cast<u16>((red >> 3) | (green >> 3) << 5 | (blue >> 3) << 10 |
                                           (alpha == kAlphaOpaque ? kRgb16Alpha : 0));
        std::memcpy(out, &pixel, sizeof(pixel));
        out += sizeof(pixel);
      } else {
        out[0] = static_cast<u8>(red);
        out[1] = static_cast<u8>(green);
        out[2] = static_cast<u8>(blue);
        out[3] = alpha;
        out += 4;
      }
    }
  }
  bitPos = start + kRawMacroblockBits;
  ++macroblocks;
}
