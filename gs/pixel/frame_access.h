#pragma once
// How the pipeline reaches a frame pixel, chosen by the PixelKey's 16-bit-frame
// bit. A frame access gives the destination as a 32-bit colour word (R bits
// 0-7, G 8-15, B 16-23, A 24-31) and stores a finished 32-bit word, already
// merged with that destination under the frame mask; every stage between works
// on 32-bit words alone. The 8-pixel kernel stores lane by lane through write.
#include "gs/gs_primitive.h"
#include "gs/pixel/lanes.h"

template <bool Frame16>
struct FrameAccess;

// Every frame format but PSMCT16 and PSMCT16S (PSMCT24 and depth formats used
// as a frame included): one word per pixel in the t32 layout.
template <>
struct FrameAccess<false> {
  static constexpr u32 kUnitBytes = sizeof(u32);  // a pixel's bytes in GS memory
  static u32 read(const u32* words, u32 address) { return words[address]; }
  static void write(u32* words, u32 address, u32 word) { words[address] = word; }
  // The 8-pixel kernel's destinations: one gather of the words of the lanes on
  // in live; the lanes off read nothing and hold 0.
  static Lanes readLanes(const u32* words, Lanes address, Lanes live) { return lanes::gather<4>(words, address, live); }
};

template <PixelKey K>
using FrameAccessOf = FrameAccess<(K & pixel_key::kFrame16) != 0>;
