#include "gs/gs_block_range.h"

#include <algorithm>

#include "gs/gs_memory.h"

namespace {

// A span of blocks counted without wrapping, reduced to GS memory. Memory wraps
// at block 16,384, a range does not: a span that still runs past the end after
// its begin is reduced covers both ends of memory, and only the whole memory
// contains both as one range.
BlockRange wrapToMemory(u64 begin, u64 end) {
  const u64 first = begin % kGsMemoryBlocks;
  const u64 last = first + (end - begin);
  if (last > kGsMemoryBlocks) return makeBlockRange(0, kGsMemoryBlocks);
  return makeBlockRange(static_cast<u32>(first), static_cast<u32>(last));
}

}  // namespace

BlockRange blockRange(u32 psm, u16 bp, u16 bw, u32 x, u32 y, u32 w, u32 h) {
  const PsmLayout layout = psmLayout(psm);
  const u64 x1 = static_cast<u64>(x) + std::max(w, 1u) - 1;
  const u64 y1 = static_cast<u64>(y) + std::max(h, 1u) - 1;
  const u64 firstColumn = x >> layout.pageWidthLog2;
  const u64 firstRow = y >> layout.pageHeightLog2;
  const u64 lastColumn = x1 >> layout.pageWidthLog2;
  const u64 lastRow = y1 >> layout.pageHeightLog2;

  if (firstColumn != lastColumn || firstRow != lastRow) {
    // Every page from the first to the last in memory order. Rows of a buffer
    // narrower than a page (width 0, or 1 for the 8- and 4-bit modes) all lie in
    // the first row of pages, so its range starts there; the end counts at least
    // one page per row, which covers either reading of such a buffer.
    const u64 rowPages = layout.halfWidth ? bw >> 1 : bw;
    const u64 begin = (firstColumn + rowPages * firstRow) * kPageBlocks + bp;
    const u64 end = (lastColumn + std::max<u64>(rowPages, 1) * lastRow) * kPageBlocks + bp + kPageBlocks;
    return wrapToMemory(begin, end);
  }

  // Within one page: exactly the blocks under the rectangle, whose numbers
  // follow the page's block order. Blocks that wrap past the end of memory give
  // the span from the lowest to the highest, which holds them all.
  u32 lowest = kGsMemoryBlocks;
  u32 highest = 0;
  for (u64 by = y / layout.blockHeight; by <= y1 / layout.blockHeight; ++by) {
    for (u64 bx = x / layout.blockWidth; bx <= x1 / layout.blockWidth; ++bx) {
      const u32 block = pixelBlock(psm, bp, bw, static_cast<u32>(bx * layout.blockWidth),
                                   static_cast<u32>(by * layout.blockHeight));
      lowest = std::min(lowest, block);
      highest = std::max(highest, block);
    }
  }
  return makeBlockRange(lowest, highest + 1);
}
