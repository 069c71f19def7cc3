// A VU library in the generated form, written by hand: the compiled block at
// the start of the test program (its mark 0xA), and a block with the hash of
// the code at 0x40 registered for 0x48, which no lookup at 0x40 may take.
#include <vector>

#include "recomp/runtime.h"
#include "support/vu_block_program.h"

namespace {

namespace bp = vu_block_program;

uint32_t vu_0048(VuMicro& m) {
  m.r_.vi[bp::kMarkRegister] = 0xBAD;
  return bp::kEndPc;
}

}  // namespace

RC_EXPORT_STAMP

extern "C" __declspec(dllexport) void velmireVuBlocks(std::vector<VuBlockEntry>& out) {
  out.push_back({0, bp::kBlockPairs, bp::hashAt(0, bp::kBlockPairs), &bp::compiledStart<0xA>});
  out.push_back({0x48, 2, bp::hashAt(bp::kTarget, 2), &vu_0048});
}
