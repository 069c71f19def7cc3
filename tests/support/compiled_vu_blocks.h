#pragma once
// VU blocks compiled at build time by the recompiler tests' generator
// (tests/recomp/generators/vu_blocks.cpp): both functions of each block, for
// the random programs of support/vu_random_program.h, the examples of
// support/vu_block_examples.h and the vertex transform of
// support/vu_transform.h. The generated sources are built
// twice, once as the project builds them (namespace vu_blocks_plain) and
// once for FMA (vu_blocks_fma), where a multiply-add contracted into one
// rounding would show.
#include <cstdint>
#include <vector>

#include "ee/vu.h"

struct CompiledVuBlock {
  int program;  // the random program or example it belongs to; -1 for the transform
  bool mixed;   // looked up after 64 interpreted pairs when only such blocks are registered
  bool dropsFlags;  // the generator's decode drops the flags of some pair
  uint32_t start;
  uint32_t pairs;
  uint64_t hash;
  VuBlockFn fast;
  VuBlockFn slow;
};

namespace vu_blocks_plain {
std::vector<CompiledVuBlock> randomProgramBlocks();
std::vector<CompiledVuBlock> transformBlocks();
std::vector<CompiledVuBlock> exampleBlocks();
}  // namespace vu_blocks_plain

namespace vu_blocks_fma {
std::vector<CompiledVuBlock> randomProgramBlocks();
std::vector<CompiledVuBlock> transformBlocks();
std::vector<CompiledVuBlock> exampleBlocks();
}  // namespace vu_blocks_fma
