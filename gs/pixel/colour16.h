#pragma once
// The 16-bit frame colour, 5:5:5:1: R in bits 0-4, G 5-9, B 10-14, A bit 15.
#include "common/types.h"

inline constexpr u32 kChannel16Bits = 0x1F;
inline constexpr u32 kRgbBits = 0x00FFFFFF;  // R, G, B of a 32-bit colour word
inline constexpr u32 kAlpha16Bit = 0x8000;
// The alpha byte of a widened pixel with bit 15 set: 1.0 to the blend.
inline constexpr u32 kWidenedAlpha = 0x80000000;

// A 16-bit pixel (its low 16 bits) widened to a 32-bit colour word: each
// channel becomes its 5 bits times 8 (the low 3 bits 0, nothing replicated),
// the alpha 0x80 or 0. The pipeline's destination read, DATE and blend see
// this word.
constexpr u32 from16(u32 c) {
  return (c & kChannel16Bits) << 3 | ((c >> 5) & kChannel16Bits) << 11 | ((c >> 10) & kChannel16Bits) << 19 |
         ((c & kAlpha16Bit) != 0 ? kWidenedAlpha : 0);
}

// A 32-bit colour word packed to 16 bits: the top 5 bits of each channel and
// the top bit of the alpha, truncated. Applied to a frame mask it gives the
// 16-bit mask: FBMSK bits 3-7, 11-15, 19-23 and 31 become bits 0-4, 5-9, 10-14
// and 15. It undoes from16: to16(from16(d)) is d.
constexpr u16 to16(u32 c) {
  return static_cast<u16>(((c >> 3) & kChannel16Bits) | ((c >> 11) & kChannel16Bits) << 5 |
                          ((c >> 19) & kChannel16Bits) << 10 | (c >> 31) << 15);
}
