// The minimap's load at an area change: Minimap::loadArea of a 2 MiB map block
// (300 chunks of 5 items, each with 60 vertices and a 200-index strip) from
// the bench disc, its pages in the cache, against the frame budget of 16.7 ms:
// the load runs inside a frame and must not drop one. Beside it, readSectors
// of the same block alone, timed in turns; the best of each counts.
// Run a release build: build/release/bench/bench_minimap_area [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "best_time.h"
#include "disc/iso9660.h"
#include "ee/memory.h"
#include "extras/minimap.h"
#include "support/minimap_disc.h"

namespace {

constexpr int kDefaultRounds = 20;
constexpr double kFrameBudget = 1.0 / 60;  // seconds
constexpr double kAllowedShare = 0.25;     // of the frame budget
constexpr s32 kArea = 5;
constexpr u32 kAreaIndices = 0x952CE0;
constexpr u32 kBlockRecords = 0x938C08;
constexpr u32 kIndex = 1;
constexpr u32 kRecord = 0x00A00000;
constexpr size_t kChunks = 300;

void put(Memory& memory, u32 address, u32 value) { std::memcpy(memory.hostPtr(address, 4), &value, 4); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const std::string image = std::string(VELMIRE_FIXTURE_DIR) + "/minimap-bench.iso";
  Iso9660 disc;
  std::string error;
  if (!disc.open(image, error)) {
    std::fprintf(stderr, "error: %s: %s\n", image.c_str(), error.c_str());
    return 1;
  }
  const std::vector<uint8_t> block = testing_support::benchBlock();
  const u32 units = u32(block.size() / 8);
  Memory memory;
  put(memory, kAreaIndices + 4 * kArea, kIndex);
  put(memory, kBlockRecords + 4 * kIndex, kRecord);
  put(memory, kRecord, testing_support::kBenchBlockSector << 16);
  put(memory, kRecord + 4, units);

  const u32 first = disc.lookup("FILEDATA.BIN")->lba + testing_support::kBenchBlockSector;
  const u32 sectors = u32((block.size() + Iso9660::kSectorSize - 1) / Iso9660::kSectorSize);
  std::vector<u8> buffer(size_t(sectors) * Iso9660::kSectorSize);
  Minimap minimap(disc);
  minimap.memory = &memory;
  BestTime load, read;
  size_t models = 0;
  bool readOk = true;
  for (int round = 0; round < rounds; ++round) {
    read.time([&] { readOk = disc.readSectors(first, sectors, buffer.data()) && readOk; });
    load.time([&] {
      minimap.loadArea(kArea);
      models = minimap.models.size();
    });
  }
  if (!readOk || models != kChunks) {
    std::fprintf(stderr, "error: %zu models loaded of %zu\n", models, kChunks);
    return 1;
  }
  const double share = load.best / kFrameBudget;
  std::printf("block of %zu bytes: readSectors %.3f ms, loadArea %.3f ms\n", block.size(), read.best * 1e3,
              load.best * 1e3);
  std::printf("loadArea %.3f of the frame budget (needs %.2f or less): %s\n", share, kAllowedShare,
              share <= kAllowedShare ? "ok" : "too slow");
  return share <= kAllowedShare ? 0 : 1;
}
