#pragma once
// A device's registers as data: constexpr rows {base, size, read, write} in
// address order, found by a binary search instead of a chain of tests. A row
// answers the physical addresses [base, base + size); a single register
// answers at its own address only (size 1).
#include <algorithm>
#include <span>

#include "common/types.h"

template <typename Device>
struct RegisterRow {
  u32 base;
  u32 size;
  u64 (*read)(Device&, u32 address);
  void (*write)(Device&, u32 address, u64 value);
};

// The row that answers `address`, or null.
template <typename Device>
const RegisterRow<Device>* findRegister(std::span<const RegisterRow<Device>> rows, u32 address) {
  const auto after = std::upper_bound(rows.begin(), rows.end(), address,
                                      [](u32 a, const RegisterRow<Device>& row) { return a < row.base; });
  if (after == rows.begin()) return nullptr;
  const RegisterRow<Device>& row = *(after - 1);
  return address - row.base < row.size ? &row : nullptr;
}

// Rows in address order, none overlapping the next: what findRegister needs.
template <typename Device>
constexpr bool inAddressOrder(std::span<const RegisterRow<Device>> rows) {
  for (size_t k = 1; k < rows.size(); ++k) {
    if (u64{rows[k - 1].base} + rows[k - 1].size > rows[k].base) return false;
  }
  return true;
}
