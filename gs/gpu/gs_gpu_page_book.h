#pragma once
// What transfers, palette loads and picture read-outs tell the renderer's
// page bookkeeping, and what they ask of it: before GS memory is written or
// read, the newer copies of its pages held elsewhere are written back (and a
// rectangle written whole drops them); after it was written, the copies
// elsewhere are stale and the versions of the written blocks move on. The
// version sum of a rectangle keys the palettes.
#include "common/types.h"

// A rectangle of a buffer in GS memory as a transfer names it: w x h pixels
// from (x, y), wrapping at 2,048.
struct GsGpuArea {
  u32 bp = 0;
  u32 bw = 0;
  u32 psm = 0;
  u32 x = 0;
  u32 y = 0;
  u32 w = 0;
  u32 h = 0;

  bool empty() const { return w == 0 || h == 0; }
  bool operator==(const GsGpuArea&) const = default;
};

class GsGpuPageBook {
public:
  virtual ~GsGpuPageBook() = default;

  // An upload is about to write `area`; it writes the rows of `wholeRows`
  // (empty when none) whole, whose copies elsewhere are dropped. The other
  // pages' newer copies are written back.
  virtual void uploadStarts(const GsGpuArea& area, const GsGpuArea& wholeRows) = 0;
  virtual void uploaded(const GsGpuArea& area) = 0;
  // A local copy is about to read `source` and write `destination`.
  virtual void copyStarts(const GsGpuArea& source, const GsGpuArea& destination) = 0;
  virtual void copied(const GsGpuArea& destination) = 0;
  // GS memory is about to be read there (a palette, the picture).
  virtual void reads(const GsGpuArea& area) = 0;
  // Changes whenever a block of the area is written.
  virtual u64 versionSum(const GsGpuArea& area) const = 0;
};
