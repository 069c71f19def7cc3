#pragma once
// A Gs whose draw batches are kept: every record handed over, in order, with
// the size of each batch, and the GIF on top of it.
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "support/gif_packets.h"

namespace testing_support {

struct RecordingGs {
  RecordingGs() {
    gs.drawSink = [this](GsDrawBatch& batch) {
      batchSizes.push_back(batch.records.size());
      batch.records.appendTo(records);
      cluts.insert(cluts.end(), batch.cluts.begin(), batch.cluts.end());  // what the records point at
    };
  }
  // Every primitive kicked so far (the open batch handed over first).
  const std::vector<GsPrimitive>& drawn() {
    gs.flushDraws();
    return records;
  }
  void feed(unsigned path, const GifPacket& packet) {
    gif.feedRecord(path, packet.quads.data(), static_cast<u32>(packet.quads.size()));
  }
  void feed3(const GifPacket& packet) { feed(Gif::kPath3, packet); }

  Gs gs;
  Gif gif{gs};
  std::vector<GsPrimitive> records;
  std::vector<std::shared_ptr<const ClutTable>> cluts;
  std::vector<size_t> batchSizes;
};

// XYZ2 value of a vertex at 12.4 coordinates.
inline u64 xyz(u32 x, u32 y, u32 z = 0) { return x | u64{y} << 16 | u64{z} << 32; }

}  // namespace testing_support
