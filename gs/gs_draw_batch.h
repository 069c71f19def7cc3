#pragma once
// The open draw batch: primitives recorded in order since the last hand-over,
// with the CLUT tables their records point at, which the batch keeps alive
// until it has been drawn.
#include <memory>
#include <vector>

#include "gs/gs_clut.h"
#include "gs/gs_primitive.h"

struct GsDrawBatch {
  // A batch is handed over once it holds this many records.
  static constexpr size_t kMaxRecords = 16384;

  std::vector<GsPrimitive> records;
  std::vector<std::shared_ptr<const ClutTable>> cluts;  // each table once in a row

  bool empty() const { return records.empty(); }
  void keepClut(const std::shared_ptr<const ClutTable>& table) {
    if (cluts.empty() || cluts.back() != table) cluts.push_back(table);
  }
  void clear() {
    records.clear();
    cluts.clear();
  }
};
