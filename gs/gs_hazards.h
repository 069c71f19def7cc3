#pragma once
// Read and write hazards between batches of GS work, decided from block
// ranges. A write carries the layout of the buffer it draws into: two draws
// into the same buffer layout may share blocks, since the GS workers draw each
// band of rows in batch order; a write of another layout, or of any layout
// (a step), may not meet what another batch reads or writes.
#include <span>
#include <vector>

#include "common/types.h"
#include "gs/gs_block_range.h"

// A written range with the layout of its buffer.
struct GsTarget {
  BlockRange range = 0;
  u32 key = 0;

  bool operator==(const GsTarget&) const = default;
};

// The key of a write that matches no layout: every write of a step.
inline constexpr u32 kAnyLayout = 0xFFFFFFFF;

// One buffer layout: storage mode, width in 64 pixels and base block.
constexpr u32 layoutKey(u32 psm, u32 bw, u32 bp) { return (psm * 64 + bw) * 16384 + bp; }

// Two writes must be ordered as wholes when they overlap in another layout.
constexpr bool writesClash(const GsTarget& a, const GsTarget& b) {
  return blockRangesConflict(a.range, b.range) && (a.key != b.key || a.key == kAnyLayout);
}

// What a batch still open (not yet handed to the workers) reads and writes,
// each entry once.
struct GsHazardLists {
  std::vector<BlockRange> reads;
  std::vector<GsTarget> targets;

  void add(std::span<const BlockRange> newReads, std::span<const GsTarget> newTargets);
  void clear() {
    reads.clear();
    targets.clear();
  }
};

// Whether new reads and writes must not join the open batch (or must wait
// for a batch handed over): a read of what it writes, a write that clashes
// with one of its writes, or a write of what it reads.
bool batchConflicts(std::span<const BlockRange> openReads, std::span<const GsTarget> openTargets,
                    std::span<const BlockRange> reads, std::span<const GsTarget> writes);
inline bool batchConflicts(const GsHazardLists& open, std::span<const BlockRange> reads,
                           std::span<const GsTarget> writes) {
  return batchConflicts(open.reads, open.targets, reads, writes);
}

// A range read or written by batches still in flight, counted once per batch
// that holds it, with the newest such batch.
struct InFlightRange {
  GsTarget target;  // key 0 for reads
  u32 references = 0;
  u64 serial = 0;  // the newest batch holding exactly this range and key
};

// The serial + 1 of the newest in-flight batch that the new reads and writes
// must wait for (writes of what they read, writes that clash with theirs,
// reads of what they write); 0 when there is none.
u64 inFlightDependency(std::span<const InFlightRange> reads, std::span<const InFlightRange> writes,
                       std::span<const BlockRange> newReads, std::span<const GsTarget> newWrites);

// Steps write whatever layout: their ranges as targets of any layout.
std::vector<GsTarget> anyLayoutTargets(std::span<const BlockRange> writes);
