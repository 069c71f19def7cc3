#pragma once
// The 16-bit frame colour, 5:5:5:1: R in bits 0-4, G 5-9, B 10-14, A bit 15.
#include "common/types.h"

// A 32-bit colour word packed to 16 bits: the top 5 bits of each channel and
// the top bit of the alpha. Applied to a frame mask it gives the 16-bit mask:
// FBMSK bits 3-7, 11-15, 19-23 and 31 become bits 0-4, 5-9, 10-14 and 15.
constexpr u16 to16(u32 c) {
  return static_cast<u16>(((c >> 3) & 0x1F) | ((c >> 11) & 0x1F) << 5 | ((c >> 19) & 0x1F) << 10 | (c >> 31) << 15);
}
