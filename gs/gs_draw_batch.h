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

struct GsDrawBatch {
  // A batch is handed over once it holds this many records.
  static constexpr size_t kMaxRecords = 16384;

  std::vector<GsPrimitive> records;
  // The bands of the records from the first, as far as noted (records pushed
  // without `add` or `noteLast` have theirs found at the hand-over).
  std::vector<BandSpan> bands;
  bool readsAcrossBands = false;  // some noted record does
  std::vector<std::shared_ptr<const ClutTable>> cluts;  // each table once in a row

  bool empty() const { return records.empty(); }
  void add(const GsPrimitive& record) {
    records.push_back(record);
    noteLast();
  }
  // After the last record was filled in place.
  void noteLast() {
    const GsPrimitive& record = records.back();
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
