// A second VU library offering the same block as the first (its mark 0xB):
// the registry takes the one of the library earlier in the table.
#include <vector>

#include "recomp/runtime.h"
#include "support/vu_block_program.h"

namespace bp = vu_block_program;

RC_EXPORT_STAMP

extern "C" __declspec(dllexport) void velmireVuBlocks(std::vector<VuBlockEntry>& out) {
  out.push_back({0, bp::kBlockPairs, bp::hashAt(0, bp::kBlockPairs), &bp::compiledStart<0xB>});
}
