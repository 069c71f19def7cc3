#pragma once
// The FILEDATA.BIN of the minimap's fixture discs: map blocks at known
// sectors behind padding. The fixture tool writes it, xorriso puts it at the
// root of minimap.iso (with SYSTEM.CNF and the demo program) and of
// minimap-bench.iso; the tests and the benchmark name the same sectors in
// their EE tables.
#include <cstdint>
#include <string>
#include <vector>

#include "support/map_block_builder.h"

namespace testing_support {

inline constexpr uint32_t kMapSector = 2048;

// The fixture disc's blocks: A is whole, with two chunks of one key; B's last
// directory entry runs past the block; C counts 4,097 chunks.
inline constexpr uint32_t kBlockASector = 3;
inline constexpr uint32_t kBlockBSector = 8;
inline constexpr uint32_t kBlockCSector = 12;
inline constexpr uint32_t kBlockBDamagedKey = 0x00020003;
// The bench disc's one block.
inline constexpr uint32_t kBenchBlockSector = 1;

// Vertices spread over both signs from a seed, in 12.4 fixed point.
inline std::vector<MapVertex> mapVertices(uint32_t seed, size_t count) {
  std::vector<MapVertex> vertices;
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return int32_t(x % 16001) - 8000;  // -500 to 500 in whole units
  };
  for (size_t i = 0; i < count; ++i) vertices.push_back({next(), next(), next()});
  return vertices;
}

// A strip over vertices 1 to `vertices`: runs that wind forward, with a
// restart (bit 15) every so often.
inline std::vector<uint16_t> mapStrip(uint32_t vertices, size_t count) {
  std::vector<uint16_t> strip;
  for (size_t i = 0; i < count; ++i) strip.push_back(stripIndex(uint32_t(i % vertices) + 1, i % 17 == 0));
  return strip;
}

inline MapItem mapItem(uint8_t partId, uint32_t seed, size_t vertices, size_t indices) {
  MapItem item{partId, vertexUnpack(mapVertices(seed, vertices))};
  const std::vector<uint32_t> strip = indexUnpack(mapStrip(uint32_t(vertices), indices));
  item.vif.insert(item.vif.end(), strip.begin(), strip.end());
  return item;
}

inline MapChunk mapChunk(uint32_t seed, int items, size_t vertices, size_t indices) {
  MapChunk chunk;
  chunk.matrix = {0.5f, 3.0f, -0.25f, 0, 1.5f, 7.0f, 2.0f, 0, -0.75f, 9.0f, 0.125f, 0, 100.0f, -5.0f, -60.0f, 1};
  for (int i = 0; i < items; ++i) {
    chunk.items.push_back(mapItem(uint8_t(i * 3 + seed), seed * 16 + uint32_t(i), vertices, indices));
    chunk.parents.push_back(int16_t(i - 1));
  }
  return chunk;
}

inline MapBlock fixtureMapBlockA() {
  MapBlock block;
  block.chunks.push_back({0x00010001, mapChunk(1, 2, 5, 8).bytes()});
  // Commands the walk steps over, an empty vertex UNPACK before the real one,
  // and two index lists, the first at an address below 4 that must not count.
  MapChunk mixed = mapChunk(2, 1, 4, 6);
  MapItem& item = mixed.items[0];
  // The data words of STMASK and STROW read as UNPACKs to a walk that steps wrongly.
  const uint32_t vertexTrap = vifasm::Unpack{.vn = 2, .vl = 0, .num = 1}.word();
  const uint32_t indexTrap = vifasm::Unpack{.vn = 3, .vl = 1, .num = 1, .addr = 4}.word();
  std::vector<uint32_t> vif{vifasm::stmask(), vertexTrap, vifasm::strow(), indexTrap, indexTrap, indexTrap, indexTrap,
                            vifasm::stmod(1), vifasm::Unpack{.vn = 2, .vl = 0, .num = 0}.word()};
  const std::vector<uint32_t> ignored = indexUnpack({4, 8, 12}, 3);
  const std::vector<uint32_t> more = indexUnpack({stripIndex(4), stripIndex(1), stripIndex(3)}, 40);
  vif.insert(vif.end(), item.vif.begin(), item.vif.end());
  vif.insert(vif.end(), ignored.begin(), ignored.end());
  vif.insert(vif.end(), more.begin(), more.end());
  item.vif = vif;
  block.chunks.push_back({0x00010002, mixed.bytes()});
  block.chunks.push_back({0x00010003, mapChunk(3, 3, 6, 12).bytes()});
  block.chunks.push_back({0x00010001, mapChunk(4, 1, 3, 3).bytes()});  // replaces the first
  return block;
}
inline std::vector<uint8_t> fixtureBlockA() { return fixtureMapBlockA().bytes(); }

inline MapBlock fixtureMapBlockB() {
  MapBlock block;
  block.chunks.push_back({0x00020001, mapChunk(5, 2, 4, 4).bytes()});
  block.chunks.push_back({0x00020002, mapChunk(6, 1, 7, 9).bytes()});
  block.chunks.push_back({kBlockBDamagedKey, mapChunk(7, 1, 3, 3).bytes(), 0x10000});
  return block;
}
inline std::vector<uint8_t> fixtureBlockB() { return fixtureMapBlockB().bytes(); }

inline std::vector<uint8_t> fixtureBlockC() {
  std::vector<uint8_t> block(64, 0);
  putLe32(block, 16, 4097);
  putLe32(block, 20, 32);
  return block;
}

// The bench's block of about 2 MiB: 300 chunks of 5 items, each with 60
// vertices and a 200-index strip.
inline std::vector<uint8_t> benchBlock() {
  MapBlock block;
  for (uint32_t i = 0; i < 300; ++i) block.chunks.push_back({0x00030000 + i, mapChunk(i, 5, 60, 200).bytes()});
  return block.bytes();
}

// Padding whose every sector says where it is, so a read in the wrong place shows.
inline void padToSector(std::vector<uint8_t>& file, uint32_t sector) {
  while (file.size() < size_t(sector) * kMapSector) {
    const std::string line = "padding at byte " + std::to_string(file.size()) + "\n";
    file.insert(file.end(), line.begin(), line.end());
  }
  file.resize(size_t(sector) * kMapSector);
}

inline std::vector<uint8_t> fixtureFileData() {
  std::vector<uint8_t> file;
  const std::pair<uint32_t, std::vector<uint8_t>> blocks[] = {
      {kBlockASector, fixtureBlockA()}, {kBlockBSector, fixtureBlockB()}, {kBlockCSector, fixtureBlockC()}};
  for (const auto& [sector, bytes] : blocks) {
    padToSector(file, sector);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  return file;
}

inline std::vector<uint8_t> benchFileData() {
  std::vector<uint8_t> file;
  padToSector(file, kBenchBlockSector);
  const std::vector<uint8_t> block = benchBlock();
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

}  // namespace testing_support
