/*
 * Checks block ranges for read and write hazards: GsHazardLists gathers what the open batch reads
 * and writes, batchConflicts tests new ranges against those lists, and inFlightDependency finds
 * the newest handed-over batch that new ranges must wait for. A read meets a write whenever their
 * ranges overlap; two writes go through writesClash, which also weighs the layout key.
 */
#include "gs/gs_hazards.h"

#include <algorithm>

namespace {

bool readMeetsTarget(BlockRange read, const GsTarget& target) { return blockRangesConflict(read, target.range); }

}  // namespace

void GsHazardLists::add(std::span<const BlockRange> newReads, std::span<const GsTarget> newTargets) {
  for (const BlockRange r : newReads) {
    // The linear search keeps each range once, so adding the same range again leaves a single
    // entry.
    if (std::find(reads.begin(), reads.end(), r) == reads.end()) reads.push_back(r);
  }
  for (const GsTarget& t : newTargets) {
    if (std::find(targets.begin(), targets.end(), t) == targets.end()) targets.push_back(t);
  }
}

bool batchConflicts(std::span<const BlockRange> openReads, std::span<const GsTarget> openTargets,
                    std::span<const BlockRange> reads, std::span<const GsTarget> writes) {
  for (const GsTarget& target : openTargets) {
    for (const BlockRange r : reads) {
      if (readMeetsTarget(r, target)) return true;
    }
    for (const GsTarget& w : writes) {
      if (writesClash(target, w)) return true;
    }
  }
  for (const BlockRange r : openReads) {
    for (const GsTarget& w : writes) {
      if (readMeetsTarget(r, w)) return true;
    }
  }
  return false;
}

u64 inFlightDependency(std::span<const InFlightRange> reads, std::span<const InFlightRange> writes,
                       std::span<const BlockRange> newReads, std::span<const GsTarget> newWrites) {
  u64 newest = 0;
  for (const InFlightRange& entry : writes) {
    bool waits = false;
    for (const BlockRange r : newReads) waits = waits || readMeetsTarget(r, entry.target);
    for (const GsTarget& w : newWrites) waits = waits || writesClash(entry.target, w);
    // Serial + 1 keeps 0 free to mean no wait: a clash with the batch of serial 0 yields 1.
    if (waits) newest = std::max(newest, entry.serial + 1);
  }
  // Two reads never conflict, so in-flight reads are tested against the new writes only.
  for (const InFlightRange& entry : reads) {
    for (const GsTarget& w : newWrites) {
      if (readMeetsTarget(entry.target.range, w)) newest = std::max(newest, entry.serial + 1);
    }
  }
  return newest;
}

std::vector<GsTarget> anyLayoutTargets(std::span<const BlockRange> writes) {
  std::vector<GsTarget> targets;
  targets.reserve(writes.size());
  for (const BlockRange w : writes) targets.push_back({w, kAnyLayout});
  return targets;
}
