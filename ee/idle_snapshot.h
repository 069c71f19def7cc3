#pragma once
// What the idle check keeps of the registers: the low 64 bits of r1-r31 as
// they were at the last check of a short loop (r0, which reads zero, is not
// kept).
#include "common/types.h"
#include "ee/cpu_state.h"

class IdleSnapshot {
public:
  // Keeps the registers of `s`.
  void take(const CpuState& s);
  // Whether `s` holds the registers kept last; keeps them either way.
  bool sameAndTake(const CpuState& s);

private:
  static constexpr int kFirstRegister = 1;
  static constexpr int kLastRegister = 31;
  static constexpr int kRows = 8;  // four registers a row: r1-r28, then r29-r31 and a zero lane
  static_assert(kFirstRegister + 4 * kRows - 2 == kLastRegister);

  template <bool kCompare>
  bool visit(const CpuState& s);

  // Row k holds registers 4k + 1 to 4k + 4 in the order the row's loads
  // leave them (see ee/idle_snapshot.cpp); only ever compared with itself.
  alignas(32) u64 rows_[kRows][4]{};
};
