#pragma once
// A micro program with a compiled form of its first block, as the VU code
// generator would write it, for the tests of the block registry and of the
// libraries that offer blocks (which compile this header too).
//
// At 0: vi1 = 5, then a branch to 0x40 with a NOP in its delay slot; at 0x40:
// vi2 = vi1 + 1 with the end bit, and a NOP. The compiled block at 0 also
// writes a mark into vi3, which the program itself never writes, so that a
// test sees which block ran.
#include <cstdint>
#include <vector>

#include "ee/vu.h"
#include "ee/vu_blocks.h"
#include "support/vu_encoder.h"

namespace vu_block_program {

inline constexpr uint32_t kBlockPairs = 3;  // the branch on pair 1 and its delay slot
inline constexpr uint32_t kTarget = 0x40;
inline constexpr uint32_t kEndPc = kTarget + 16;
inline constexpr int kMarkRegister = 3;

inline vuasm::Program program(uint32_t codeSize) {
  using namespace vuasm;
  Program p(codeSize);
  p.at(0, {pair(upper::nop(), lower::iaddiu(1, 0, 5)), pair(upper::nop(), lower::b(6)), kNopPair});
  p.at(kTarget, {pair(upper::nop(), lower::iaddiu(2, 1, 1)).withE(), kNopPair});
  return p;
}

// The hash a lookup computes for `pairs` pairs from `start`.
inline uint64_t hashAt(uint32_t start, uint32_t pairs) {
  const std::vector<uint8_t> code = program(kTarget + 16).bytes();
  return vuBlockHash(start, code.data() + start, static_cast<int>(pairs));
}

// The block at 0, compiled; `mark` goes to vi3.
template <uint32_t mark>
uint32_t compiledStart(VuMicro& m) {
  m.pairStart();  // IADDIU vi1, vi0, 5
  m.r_.vi[1] = 5;
  m.pairStart();  // B, taken
  m.pairStart();  // its delay slot
  m.r_.vi[kMarkRegister] = mark;
  return kTarget;
}

}  // namespace vu_block_program
