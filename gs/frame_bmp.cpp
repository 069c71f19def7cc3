#include "gs/frame_bmp.h"

#include "common/little_endian.h"

namespace {

constexpr u32 kFileHeaderBytes = 14;
constexpr u32 kInfoHeaderBytes = 40;
constexpr u32 kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

}  // namespace

std::string frameBmp(std::span<const u32> pixels, u32 width, u32 height) {
  const u64 pixelBytes = u64{width} * height * 4;
  std::string out;
  out.reserve(kPixelOffset + pixelBytes);
  out += "BM";
  appendLe32(out, static_cast<u32>(pixelBytes + kPixelOffset));
  appendLe32(out, 0);
  appendLe32(out, kPixelOffset);
  appendLe32(out, kInfoHeaderBytes);
  appendLe32(out, width);
  appendLe32(out, static_cast<u32>(-static_cast<s64>(height)));  // rows from the top
  appendLe16(out, 1);   // planes
  appendLe16(out, 32);  // bits per pixel
  for (int i = 0; i < 6; ++i) appendLe32(out, 0);  // no compression, size, resolution, palette
  for (u64 i = 0; i < u64{width} * height; ++i) {
    const u32 p = i < pixels.size() ? pixels[i] : 0;  // a short picture is padded with black
    out += static_cast<char>((p >> 16) & 0xFF);  // B
    out += static_cast<char>((p >> 8) & 0xFF);   // G
    out += static_cast<char>(p & 0xFF);          // R
    out += static_cast<char>(p >> 24);           // A
  }
  return out;
}
