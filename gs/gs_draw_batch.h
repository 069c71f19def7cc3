#pragma once
// The open draw batch: primitives recorded in order since the last hand-over,
// with the CLUT tables their records point at, which the batch keeps alive
// until it has been drawn, and the bands each record draws in, noted while
// the record is at hand so that the hand-over need not read the records again.
#include <memory>
#include <vector>

#include "gs/gs_bands.h"
#include "gs/gs_clut.h"
#include "gs/gs_primitive.h"
#include "gs/gs_records.h"

struct GsDrawBatch {
  // A batch is handed over once it holds this many records.
  static constexpr size_t kMaxRecords = 16384;
  // ... or this many when several workers draw it: each of them draws a
  // band of the batch at a time, and a batch as large as the workers let
  // grow while they are busy gives bands that take half a millisecond, of
  // which the last few of a frame keep a few workers drawing while the
  // others have nothing left.
  static constexpr size_t kSharedRecords = 2048;
  // ... and already at this many while a GS worker has nothing to draw, so
  // that idle workers start early (at the start of a frame, or when they
  // draw faster than the records come).
  static constexpr size_t kHungryRecords = 1024;
  // ... and at this many while every worker waits: a worker woken takes a
  // while to start, which the first records of a frame should not add to.
  static constexpr size_t kStarvingRecords = 256;

  GsRecords records;
  // The bands of the records from the first, as far as noted (records pushed
  // into the list itself have theirs found at the hand-over).
  std::vector<BandSpan> bands;
  bool readsAcrossBands = false;  // some noted record does
  std::vector<std::shared_ptr<const ClutTable>> cluts;  // each table once in a row

  bool empty() const { return records.empty(); }
  // The kick's way: a draw state when it was decoded afresh, then each
  // primitive drawn under it.
  void addState(const GsDrawState& state) {
    records.addState(state);
    readsAcrossBands = readsAcrossBands || ::readsAcrossBands(state);
  }
  void addKick(std::span<const GsVertex, 3> v, GsPrimitiveKind kind) {
    records.addKick(v, kind);
    bands.push_back(recordBands(kind, v.data(), records.lastState()));
  }
  // A whole record (its draw state kept anew when it differs from the last).
  void add(const GsPrimitive& record) {
    records.push_back(record);
    bands.push_back(recordBands(record));
    readsAcrossBands = readsAcrossBands || ::readsAcrossBands(record);
  }
  void keepClut(const std::shared_ptr<const ClutTable>& table) {
    if (cluts.empty() || cluts.back() != table) cluts.push_back(table);
  }
  void clear() {
    records.clear();
    bands.clear();
    readsAcrossBands = false;
    cluts.clear();
  }
};
