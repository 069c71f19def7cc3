#pragma once
// The game's memory-card icon: a textured triangle list with a 128 x 128 texture
// of 16-bit texels, stored on the disc in the memory card's icon format.
#include <cstddef>
#include <span>
#include <vector>

#include "common/types.h"

// One vertex of the icon model, every value as stored divided by 4,096.
struct IconVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};

inline constexpr int kIconTextureSide = 128;
inline constexpr size_t kIconTexels = kIconTextureSide * kIconTextureSide;

// Texel (s, t) is texels[t * 128 + s]: red in bits 0-4, green 5-9, blue 10-14.
inline constexpr u16 kTexelChannelMask = 0x1F;
inline constexpr int kTexelGreenShift = 5;
inline constexpr int kTexelBlueShift = 10;

// Reads the vertices (a triangle list: 3k, 3k + 1, 3k + 2 form triangle k) and
// exactly kIconTexels texels. False, touching no byte past the span, when the
// header is not one of a single-shape icon with an RLE texture, a length runs
// past the end or the texture decodes to fewer texels.
bool parseIconModel(std::span<const u8> file, std::vector<IconVertex>& vertices, std::vector<u16>& texels);

// The texels of an RLE stream of 16-bit codes: a code below 0x8000 repeats the
// next word that many times, a code of 0x8000 and above is followed by
// 0x10000 - code literal words. Decoding stops once kIconTexels texels are
// there (a last run may pass the mark) or no whole code is left; a run the
// stream's end cuts yields what is there, a repeat without its word nothing.
std::vector<u16> decodeIconTexture(std::span<const u8> stream);
