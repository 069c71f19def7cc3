#pragma once
// Block ranges: the span of GS memory, in 256-byte blocks, that a rectangle of a
// buffer touches, packed as end << 32 | begin with the end exclusive. The
// drawing scheduler decides every read and write hazard by them: two ranges
// conflict when each begins before the other ends.
#include "common/types.h"

using BlockRange = u64;

constexpr BlockRange makeBlockRange(u32 begin, u32 end) { return static_cast<u64>(end) << 32 | begin; }
constexpr u32 blockRangeBegin(BlockRange range) { return static_cast<u32>(range); }
constexpr u32 blockRangeEnd(BlockRange range) { return static_cast<u32>(range >> 32); }

constexpr bool blockRangesConflict(BlockRange a, BlockRange b) {
  return blockRangeBegin(a) < blockRangeEnd(b) && blockRangeBegin(b) < blockRangeEnd(a);
}

// Blocks touched by the w x h rectangle at (x, y) of the buffer at base block bp,
// bw x 64 pixels wide, in storage mode psm (w or h of 0 count as 1). Always
// within [0, 16,384): a rectangle within one page gives exactly its blocks; one
// that spans pages gives every page from its first to its last in memory order;
// a range that would run past the end of memory, which wraps to block 0, is the
// whole memory.
BlockRange blockRange(u32 psm, u16 bp, u16 bw, u32 x, u32 y, u32 w, u32 h);
