#include "gs/frame_bmp.h"

namespace {

constexpr u32 kFileHeaderBytes = 14;
constexpr u32 kInfoHeaderBytes = 40;
constexpr u32 kPixelOffset = kFileHeaderBytes + kInfoHeaderBytes;

void put16(std::string& out, u32 v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, u32 v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::string frameBmp(std::span<const u32> pixels, u32 width, u32 height) {
  const u64 pixelBytes = u64{width} * height * 4;
  std::string out;
  out.reserve(kPixelOffset + pixelBytes);
  out += "BM";
  put32(out, static_cast<u32>(pixelBytes + kPixelOffset));
  put32(out, 0);
  put32(out, kPixelOffset);
  put32(out, kInfoHeaderBytes);
  put32(out, width);
  put32(out, static_cast<u32>(-static_cast<s64>(height)));  // rows from the top
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32(out, 0);  // no compression, size, resolution, palette
  for (u64 i = 0; i < u64{width} * height; ++i) {
    const u32 p = i < pixels.size() ? pixels[i] : 0;  // a short picture is padded with black
    out += static_cast<char>((p >> 16) & 0xFF);  // B
    out += static_cast<char>((p >> 8) & 0xFF);   // G
    out += static_cast<char>(p & 0xFF);          // R
    out += static_cast<char>(p >> 24);           // A
  }
  return out;
}
