#pragma once
// Memory-card icon models in the card's icon format, written field by field,
// and the FILEDATA.BIN that carries one where the release keeps it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

// Values as stored: 1/4,096 units.
struct RawIconVertex {
  int16_t x = 0, y = 0, z = 0;
  int16_t nx = 0, ny = 0, nz = 0;
  int16_t u = 0, v = 0;
};

inline constexpr uint16_t kPureRed = 0x001F;
inline constexpr int16_t kOne = 4096;

struct IconModelBytes {
  uint32_t magic = 0x00010000;
  uint32_t shapes = 1;
  uint32_t textureType = 0x07 | 0x08;  // bit 3: RLE texture
  std::optional<uint32_t> vertexCount;  // the vertices' count when not set
  std::vector<RawIconVertex> vertices;
  static constexpr uint32_t kMaxKeys = 0xFFFF;
  std::vector<uint32_t> frameKeys;  // key count of each animation frame
  std::optional<uint32_t> frameCount;
  std::vector<uint16_t> rle = {0x4000, kPureRed};  // 16,384 texels of pure red
  std::optional<uint32_t> textureLength;  // the RLE bytes' count when not set
  size_t padTo = 0;                       // zeros appended up to this size

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    auto put16 = [&](uint16_t v) {
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
      put16(uint16_t(v));
      put16(uint16_t(v >> 16));
    };
    put32(magic);
    put32(shapes);
    put32(textureType);
    put32(0);
    put32(vertexCount.value_or(uint32_t(vertices.size())));
    for (const RawIconVertex& v : vertices) {
      for (int16_t value : {v.x, v.y, v.z, int16_t(0), v.nx, v.ny, v.nz, int16_t(0), v.u, v.v, int16_t(0x7F7F),
                            int16_t(0x7F7F)})
        put16(uint16_t(value));
    }
    for (int i = 0; i < 4; ++i) put32(0xA5A5A5A5);  // animation header
    put32(frameCount.value_or(uint32_t(frameKeys.size())));
    for (uint32_t keys : frameKeys) {
      put32(0);
      put32(keys);
      // A count beyond kMaxKeys is a lie: no keys follow it.
      for (uint32_t k = 0; keys <= kMaxKeys && k < 2 * keys; ++k) put32(0x3F800000);
    }
    put32(textureLength.value_or(uint32_t(2 * rle.size())));
    for (uint16_t code : rle) put16(code);
    if (out.size() < padTo) out.resize(padTo, 0);
    return out;
  }
};

// The square model the icon tests draw: a square of half-side 1300/4096 facing
// the viewer at z 0 (two triangles), and a triangle of no area reaching
// +-2500/4096, which widens the bounds without being drawn. In the whole
// framing the square's edges fall on columns and rows 256 and 768 of the
// 1,024 render.
inline IconModelBytes squareIconModel(int16_t normalZ = -kOne) {
  IconModelBytes model;
  const int16_t h = 1300, far = 2500;
  auto corner = [&](int16_t x, int16_t y, int16_t u, int16_t v) { return RawIconVertex{x, y, 0, 0, 0, normalZ, u, v}; };
  model.vertices = {corner(-h, -h, 0, 0),          corner(h, -h, kOne, 0),     corner(h, h, kOne, kOne),
                    corner(-h, -h, 0, 0),          corner(h, h, kOne, kOne),   corner(-h, h, 0, kOne),
                    {-far, -far, 0, 0, 0, -kOne},  {far, far, 0, 0, 0, -kOne}, {-far, -far, 0, 0, 0, -kOne}};
  model.frameKeys = {1, 2};
  return model;
}

// Where the release keeps the icon model in FILEDATA.BIN, and the least size
// of that file.
inline constexpr size_t kIconModelOffset = 435 * 2048 + 256;
inline constexpr size_t kFileDataSize = 968'194;

inline std::vector<uint8_t> fileDataWith(const std::vector<uint8_t>& model, size_t size = kFileDataSize) {
  std::vector<uint8_t> file(size, 0xEE);
  for (size_t i = 0; i < model.size() && kIconModelOffset + i < size; ++i) file[kIconModelOffset + i] = model[i];
  return file;
}

}  // namespace testing_support
