#pragma once
// Pictures into GS memory the way the game puts them there: a host-to-local
// transfer through the transfer registers.
#include <vector>

#include "gs/gs.h"

namespace testing_support {

// A host-to-local transfer of a width x height rectangle at (0, 0) of the
// buffer at `block`, `pixels` packed into 64-bit words by bitsPerPixel.
inline void upload(Gs& gs, u32 psm, u32 block, u32 bufferWidth, u32 width, u32 height,
                   const std::vector<u32>& pixels) {
  using namespace gs_reg;
  gs.writeRegister(kBitbltbuf, u64{block} << 32 | u64{bufferWidth} << 48 | u64{psm} << 56);
  gs.writeRegister(kTrxpos, 0);
  gs.writeRegister(kTrxreg, u64{width} | u64{height} << 32);
  gs.writeRegister(kTrxdir, 0);
  const int bits = bitsPerPixel(psm);
  u64 word = 0;
  int filled = 0;
  for (u32 p : pixels) {
    word |= u64{p & ((u64{1} << bits) - 1)} << filled;
    filled += bits;
    if (filled == 64) {
      gs.writeRegister(kHwreg, word);
      word = 0;
      filled = 0;
    }
  }
}

}  // namespace testing_support
