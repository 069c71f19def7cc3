#pragma once
// The code generator's translation tables: rows keyed by the field value
// (op, funct, rs or sa) that selects them.
#include <algorithm>
#include <span>

#include "common/types.h"

namespace recomp {

// The row whose `code` is `code`, or null: the word has no translation.
template <typename Row>
const Row* findRow(std::span<const Row> rows, u32 code) {
  const auto it = std::find_if(rows.begin(), rows.end(), [code](const Row& r) { return r.code == code; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace recomp
