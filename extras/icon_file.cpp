/*
 * Writes Windows icon files in two steps. encodeIconImage turns one square image of premultiplied
 * float pixels into an image body: a BITMAPINFOHEADER, 32-bit BGRA rows from the bottom up, then a
 * 1-bit mask. iconFileBytes puts such bodies, already encoded, behind an ICONDIR and one directory
 * entry each, in the order given.
 */
#include "extras/icon_file.h"

#include <algorithm>

namespace {

// ICONDIR and ICONDIRENTRY.
constexpr u16 kTypeIcon = 1;
constexpr size_t kHeaderSize = 6;
constexpr size_t kEntrySize = 16;
constexpr u16 kPlanes = 1;
constexpr u16 kBitsPerPixel = 32;

// BITMAPINFOHEADER; the fields not written here are 0.
constexpr u32 kBitmapHeaderSize = 40;
constexpr size_t kBytesPerPixel = 4;
constexpr size_t kMaskWordBits = 32;
constexpr float kByteMax = 255.0f;

void put16(std::vector<u8>& out, u16 value) {
  out.push_back(u8(value));
  out.push_back(u8(value >> 8));
}

void put32(std::vector<u8>& out, u32 value) {
  put16(out, u16(value));
  put16(out, u16(value >> 16));
}

// 0 to 1 (NaN to 0) as a byte, rounded half up.
u8 toByte(float fraction) {
  const float clamped = fraction > 0 ? std::min(fraction, 1.0f) : 0.0f;
  // Adding 0.5 before truncation rounds: a fraction of 0.5 gives 127.5 + 0.5, stored as 128.
  return u8(kByteMax * clamped + 0.5f);
}

// Mask rows are padded to whole 32-bit words: a side of 48 needs two words, so 8 bytes a row.
size_t maskRowBytes(size_t side) { return (side + kMaskWordBits - 1) / kMaskWordBits * 4; }

}  // namespace

std::vector<u8> encodeIconImage(const IconImage& image) {
  const size_t side = size_t(std::max(image.size, 0));
  const size_t maskRow = maskRowBytes(side);
  std::vector<u8> out;
  out.reserve(kBitmapHeaderSize + kBytesPerPixel * side * side + maskRow * side);
  put32(out, kBitmapHeaderSize);
  put32(out, u32(side));
  put32(out, u32(2 * side));  // the colour rows, then the mask's
  put16(out, kPlanes);
  put16(out, kBitsPerPixel);
  out.resize(kBitmapHeaderSize, 0);  // compression, sizes, resolutions, palette

  std::vector<u8> mask(maskRow * side, 0);
  for (size_t row = 0; row < side; ++row) {
    const int y = int(side - 1 - row);  // bottom row first
    for (size_t x = 0; x < side; ++x) {
      const IconPixel& p = image.at(int(x), y);
      const float a = p.a > 0 ? std::min(p.a, 1.0f) : 0.0f;
      // Dividing by alpha undoes the premultiplication: a = 0.5 with r = 0.25 stores 128 for red,
      // and a fully transparent pixel stores black.
      const auto colour = [a](float c) { return a > 0 ? toByte(c / a) : u8(0); };
      const u8 alpha = toByte(a);
      out.insert(out.end(), {colour(p.b), colour(p.g), colour(p.r), alpha});
      // Mask bits run from the high bit of each byte, so x = 9 sets 0x40 in the row's second byte.
      // A pixel whose alpha byte rounds to 0 is marked transparent.
      if (alpha == 0) mask[row * maskRow + x / 8] |= u8(0x80 >> (x % 8));
    }
  }
  out.insert(out.end(), mask.begin(), mask.end());
  return out;
}

std::vector<u8> iconFileBytes(std::span<const IconFileImage> images) {
  std::vector<u8> out;
  put16(out, 0);
  put16(out, kTypeIcon);
  put16(out, u16(images.size()));
  // The first body follows the header and all entries: with three images it starts at 6 + 3 * 16 =
  // 54, and each later body starts right after the one before.
  u32 offset = u32(kHeaderSize + kEntrySize * images.size());
  for (const IconFileImage& image : images) {
    // A side of 256 is stored as 0.
    out.push_back(u8(image.size));
    out.push_back(u8(image.size));
    out.push_back(0);  // colour count: no palette
    out.push_back(0);
    put16(out, kPlanes);
    put16(out, kBitsPerPixel);
    put32(out, u32(image.data.size()));
    put32(out, offset);
    offset += u32(image.data.size());
  }
  for (const IconFileImage& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
  return out;
}
