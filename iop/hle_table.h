#pragma once
// A library's host functions as a table of rows: the export number and the
// function, which works on the kernel it is given.
#include <span>

#include "iop/iop_kernel.h"

namespace hle {

struct Row {
  s32 exportNumber;
  void (*function)(IopKernel& k);
};

// Records each row with IopKernel::addHle, in table order.
inline void addRows(IopKernel& k, const char* library, std::span<const Row> rows) {
  for (const Row& row : rows) k.addHle(library, row.exportNumber, [&k, f = row.function] { f(k); });
}

}  // namespace hle
