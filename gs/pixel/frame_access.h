#pragma once
// How the pipeline reaches a frame pixel, chosen by the PixelKey's 16-bit-frame
// bit. A frame access gives the destination as a 32-bit colour word (R bits
// 0-7, G 8-15, B 16-23, A 24-31) and stores a finished 32-bit word, already
// merged with that destination under the frame mask; every stage between works
// on 32-bit words alone.
#include "gs/gs_primitive.h"
#include "gs/pixel/colour16.h"
#include "gs/pixel/gs_words.h"

template <bool Frame16>
struct FrameAccess;

// Every frame format but PSMCT16 and PSMCT16S (PSMCT24 and depth formats used
// as a frame included): one word per pixel in the t32 layout.
template <>
struct FrameAccess<false> {
  static u32 read(const u32* words, u32 address) { return words[address]; }
  static void write(u32* words, u32 address, u32 word) { words[address] = word; }
};

// PSMCT16 and PSMCT16S: one halfword per pixel, the address a halfword index.
// The destination is the widened halfword d, so DATE tests d's bit 15 and the
// blend reads Ad as 0x80 or 0. The word to store was merged with from16(d)
// under FBMSK (and under the alpha byte for AFAIL RGB_ONLY); from16 puts each
// bit of d where to16 takes it back from, so to16 of that word is
// (to16(colour) & ~to16(FBMSK)) | (d & to16(FBMSK)), every kept bit d's own.
// Exactly the pixel's two bytes are written: the other half of its word may
// be another worker's pixel.
template <>
struct FrameAccess<true> {
  static u32 read(const u32* words, u32 address) { return from16(loadHalfword(words, address)); }
  static void write(u32* words, u32 address, u32 word) { storeHalfword(words, address, to16(word)); }
};

template <PixelKey K>
using FrameAccessOf = FrameAccess<(K & pixel_key::kFrame16) != 0>;
