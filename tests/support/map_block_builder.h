#pragma once
// The game's map blocks written from their parts, for tests, the fixture disc
// and the benchmark: a block is a header, a directory of 16-byte entries and
// 128-aligned chunks; a chunk a header, a placement matrix, items that each
// carry a part id and a VIF stream, and a parent array behind a holder word.
// Header-only, so that the fixture tool uses it as well.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/vif_stream.h"

namespace testing_support {

// A vertex in 12.4 fixed point, as the game stores it.
struct MapVertex {
  int32_t g = 0, h = 0, m = 0;
};

inline void putLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

inline uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A V3-32 UNPACK of the vertices (at most 255).
inline std::vector<uint32_t> vertexUnpack(const std::vector<MapVertex>& vertices) {
  std::vector<uint32_t> words{vifasm::Unpack{.vn = 2, .vl = 0, .num = uint32_t(vertices.size())}.word()};
  for (const MapVertex& v : vertices) words.insert(words.end(), {uint32_t(v.g), uint32_t(v.h), uint32_t(v.m)});
  return words;
}

// A V4-16 UNPACK of strip indices at a VU address of 4 or more; the last
// vector is padded with 0 (an index that names no vertex).
inline std::vector<uint32_t> indexUnpack(const std::vector<uint16_t>& indices, uint32_t address = 4) {
  std::vector<uint16_t> padded = indices;
  padded.resize((indices.size() + 3) / 4 * 4, 0);
  std::vector<uint32_t> words{vifasm::Unpack{.vn = 3, .vl = 1, .num = uint32_t(padded.size() / 4), .addr = address}.word()};
  for (size_t i = 0; i < padded.size(); i += 2) words.push_back(uint32_t(padded[i]) | uint32_t(padded[i + 1]) << 16);
  return words;
}

// The strip index of vertex number `n` (counted from 1); `noTriangle` sets bit 15.
constexpr uint16_t stripIndex(uint32_t n, bool noTriangle = false) {
  return uint16_t(n << 2 | (noTriangle ? 0x8000u : 0u));
}

struct MapItem {
  uint8_t partId = 0;
  std::vector<uint32_t> vif;  // the stream from +192
};

struct MapChunk {
  static constexpr uint32_t kMatrixAt = 0x50;
  static constexpr uint32_t kFirstItemAt = 0x90;
  static constexpr uint32_t kItemStream = 192;

  std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<MapItem> items;
  std::vector<int16_t> parents;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(kFirstItemAt, 0);
    putLe32(b, 8, kMatrixAt);
    putLe32(b, 32, uint32_t(items.size()));
    putLe32(b, 36, kFirstItemAt);
    for (size_t i = 0; i < 16; ++i) putLe32(b, kMatrixAt + 4 * i, floatBits(matrix[i]));
    for (const MapItem& item : items) {
      const size_t start = b.size();
      const uint32_t length = uint32_t(kItemStream + 4 * item.vif.size());
      b.resize(start + length, 0);
      putLe32(b, start, length);
      putLe32(b, start + 64, uint32_t(item.partId) << 24);
      for (size_t i = 0; i < item.vif.size(); ++i) putLe32(b, start + kItemStream + 4 * i, item.vif[i]);
    }
    if (!parents.empty()) {
      const uint32_t holder = uint32_t(b.size());
      putLe32(b, 52, holder);
      putLe32(b, 64, uint32_t(parents.size()));
      putLe32(b, holder, holder + 4);
      for (int16_t p : parents) b.insert(b.end(), {uint8_t(p), uint8_t(uint16_t(p) >> 8)});
    }
    return b;
  }
};

struct MapBlock {
  static constexpr uint32_t kDirectoryAt = 32;

  struct Entry {
    uint32_t key = 0;
    std::vector<uint8_t> chunk;
    uint32_t length = UINT32_MAX;  // the directory's length: the chunk's own unless forged
  };
  std::vector<Entry> chunks;

  static size_t align(size_t position) { return (position + 127) & ~size_t(127); }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(kDirectoryAt, 0);
    putLe32(b, 16, uint32_t(chunks.size()));
    putLe32(b, 20, kDirectoryAt);
    size_t position = align(kDirectoryAt + 16 * chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
      const Entry& entry = chunks[i];
      const uint32_t length = entry.length == UINT32_MAX ? uint32_t(entry.chunk.size()) : entry.length;
      putLe32(b, kDirectoryAt + 16 * i, entry.key);
      putLe32(b, kDirectoryAt + 16 * i + 12, length);
      b.resize(position, 0);
      b.insert(b.end(), entry.chunk.begin(), entry.chunk.end());
      position = align(position + length);
    }
    b.resize((b.size() + 7) / 8 * 8, 0);  // whole units of the file record's length
    return b;
  }
};

}  // namespace testing_support
