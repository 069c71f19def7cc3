#include "extras/icon_model.h"

#include <algorithm>

namespace {

// The header of the memory card's icon format.
constexpr size_t kMagicOffset = 0;
constexpr size_t kShapeCountOffset = 4;
constexpr size_t kTextureTypeOffset = 8;
constexpr size_t kVertexCountOffset = 16;
constexpr size_t kVerticesOffset = 20;
constexpr u32 kMagic = 0x00010000;
constexpr u32 kOneShape = 1;
constexpr u32 kTextureRle = 1u << 3;

// A vertex: position, normal and texture co-ordinates as int16 in 1/4,096.
constexpr u64 kVertexSize = 24;
constexpr size_t kVertexNormal = 8;
constexpr size_t kVertexTexture = 16;
constexpr float kFixedOne = 4096.0f;

// The animation after the vertices: a 20-byte header with the frame count, then
// per frame an 8-byte head with its key count and 8 bytes per key.
constexpr u64 kAnimationHeaderSize = 20;
constexpr size_t kFrameCountOffset = 16;
constexpr u64 kFrameHeadSize = 8;
constexpr size_t kKeyCountOffset = 4;
constexpr u64 kKeySize = 8;
constexpr u64 kTextureLengthSize = 4;

// RLE codes below this repeat one word; from it on they count literal words down
// from 0x10000.
constexpr u32 kLiteralCode = 0x8000;
constexpr u32 kLiteralBase = 0x10000;

u16 le16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
float fixed(const u8* p) { return float(s16(le16(p))) / kFixedOne; }

}  // namespace

std::vector<u16> decodeIconTexture(std::span<const u8> stream) {
  std::vector<u16> texels;
  const size_t words = stream.size() / 2;
  auto word = [&](size_t i) { return le16(stream.data() + 2 * i); };
  size_t i = 0;
  while (i < words && texels.size() < kIconTexels) {
    const u32 code = word(i++);
    if (code < kLiteralCode) {
      if (i == words) break;  // the repeated word is missing
      texels.insert(texels.end(), code, word(i++));
    } else {
      const size_t count = std::min<size_t>(kLiteralBase - code, words - i);
      for (size_t k = 0; k < count; ++k) texels.push_back(word(i++));
    }
  }
  return texels;
}

bool parseIconModel(std::span<const u8> file, std::vector<IconVertex>& vertices, std::vector<u16>& texels) {
  const u8* bytes = file.data();
  const u64 size = file.size();
  if (size < kVerticesOffset) return false;
  const u64 count = le32(bytes + kVertexCountOffset);
  if (le32(bytes + kMagicOffset) != kMagic || le32(bytes + kShapeCountOffset) != kOneShape ||
      !(le32(bytes + kTextureTypeOffset) & kTextureRle) || count % 3 != 0 ||
      kVerticesOffset + count * kVertexSize + kAnimationHeaderSize > size) {
    return false;
  }

  vertices.clear();
  vertices.reserve(count);
  for (u64 k = 0; k < count; ++k) {
    const u8* v = bytes + kVerticesOffset + k * kVertexSize;
    vertices.push_back({fixed(v), fixed(v + 2), fixed(v + 4), fixed(v + kVertexNormal), fixed(v + kVertexNormal + 2),
                        fixed(v + kVertexNormal + 4), fixed(v + kVertexTexture), fixed(v + kVertexTexture + 2)});
  }

  const u64 animation = kVerticesOffset + count * kVertexSize;
  const u32 frames = le32(bytes + animation + kFrameCountOffset);
  u64 at = animation + kAnimationHeaderSize;
  for (u32 f = 0; f < frames; ++f) {
    if (at + kFrameHeadSize > size) return false;
    at += kFrameHeadSize + kKeySize * le32(bytes + at + kKeyCountOffset);
  }
  if (at + kTextureLengthSize > size) return false;
  const u64 length = le32(bytes + at);
  at += kTextureLengthSize;
  if (at + length > size) return false;

  texels = decodeIconTexture(file.subspan(at, length));
  if (texels.size() < kIconTexels) return false;
  texels.resize(kIconTexels);
  return true;
}
