// A VU library without the stamp of the headers it was built with: the
// program must not take its blocks.
#include <vector>

#include "recomp/runtime.h"
#include "support/vu_block_program.h"

namespace bp = vu_block_program;

extern "C" __declspec(dllexport) void velmireVuBlocks(std::vector<VuBlockEntry>& out) {
  out.push_back({0, bp::kBlockPairs, bp::hashAt(0, bp::kBlockPairs), &bp::compiledStart<0xC>});
}
