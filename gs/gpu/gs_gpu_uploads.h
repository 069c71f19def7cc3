#pragma once
// What the graphics-card renderer remembers of host-to-local transfers, and
// the arithmetic of transfers shared by its upload and local-copy work: how
// many pixels an upload's data holds, which rows it wholly wrote, and how a
// transfer's invocations are laid out in groups.
#include <cstddef>
#include <span>
#include <unordered_map>

#include "common/types.h"

// The 64-bit fingerprint of an upload's words: four lanes multiplied in
// turn, so that identical data uploaded again is known as the same.
u64 uploadContentHash(std::span<const u64> words);

// An inclusive pixel rectangle.
struct GsGpuRect {
  u32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool contains(const GsGpuRect& r) const { return r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1; }
  bool operator==(const GsGpuRect&) const = default;
};

// The last upload to one base.
struct GsGpuUploadRecord {
  u32 dbw = 0;
  u32 dpsm = 0;
  GsGpuRect rect;
  u64 contentHash = 0;
  u64 versionSum = 0;  // of the rectangle right after the upload
};

// Records by destination base, looked up through the FNV-1a hash of the
// base's four bytes.
class GsGpuUploadRecords {
public:
  void remember(u32 dbp, const GsGpuUploadRecord& record) { records_[dbp] = record; }
  const GsGpuUploadRecord* find(u32 dbp) const {
    const auto at = records_.find(dbp);
    return at != records_.end() ? &at->second : nullptr;
  }

private:
  struct BaseHash {
    size_t operator()(u32 base) const;
  };
  std::unordered_map<u32, GsGpuUploadRecord, BaseHash> records_;
};

// The parts of a transfer rectangle of w x h pixels at (x, y) inside the GS
// space, which it wraps around at 2,048 in x and y: one to four rectangles,
// written to `out`; 0 for an empty rectangle.
int transferPieces(u32 x, u32 y, u32 w, u32 h, GsGpuRect (&out)[4]);

// The pixels an upload writes: those its data holds whole, at most the
// rectangle's.
u64 uploadPixelCount(u64 words, u32 bitsPerPixel, u32 rrw, u32 rrh);

// The rectangle an upload of `count` pixels writes in full rows from (x, y),
// and whether it has any: a partial last row is written but is no full row.
// Coordinates are the destination's, unwrapped.
bool uploadFullRows(u32 x, u32 y, u32 rrw, u64 count, GsGpuRect& rows);

// Invocations of a transfer: groups of 64, laid out as min(g, 1,024) by
// ceil(g / 1,024) groups; invocation i of a thread is 65,536 x row + column.
struct GsGpuTransferGroups {
  static constexpr u32 kGroupSize = 64;
  static constexpr u32 kGroupsPerRow = 1024;
  static constexpr u32 kThreadsPerRow = kGroupSize * kGroupsPerRow;

  u32 x = 0;
  u32 y = 0;

  static GsGpuTransferGroups of(u64 count);
  bool empty() const { return x == 0; }
};
