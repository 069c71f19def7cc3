#pragma once
// How the pipeline reaches a frame pixel, chosen by the PixelKey's 16-bit-frame
// bit. A frame access gives the destination as a 32-bit colour word (R bits
// 0-7, G 8-15, B 16-23, A 24-31) and stores a finished 32-bit word, already
// merged with that destination under the frame mask; every stage between works
// on 32-bit words alone. The 8-pixel kernel turns its words into the frame's
// elements on all lanes at once, then stores them lane by lane.
#include "gs/gs_primitive.h"
#include "gs/pixel/colour16.h"
#include "gs/pixel/gs_words.h"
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
  // The 8-pixel kernel's destinations: the words of the lanes on in live
  // (lanes::gather); the lanes off read nothing and hold 0.
  [[gnu::always_inline]] static Lanes readLanes(const u32* words, Lanes address, Lanes live) {
    return lanes::gather<u32>(words, address, live);
  }
  // The kernel's stores: each word is its element.
  [[gnu::always_inline]] static Lanes elementLanes(Lanes word) { return word; }
  [[gnu::always_inline]] static void writeElement(u32* words, u32 address, u32 element) { words[address] = element; }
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
  static constexpr u32 kUnitBytes = sizeof(u16);
  static u32 read(const u32* words, u32 address) { return from16(loadHalfword(words, address)); }
  static void write(u32* words, u32 address, u32 word) { storeHalfword(words, address, to16(word)); }
  // The 8-pixel kernel's destinations: the halfwords of the lanes on in live,
  // widened; lanes off hold 0. A whole group whose halfwords lie in four pairs
  // of adjacent words (lanes::pairedWords of h >> 1, as both layouts keep the
  // columns x to x + 7 of a row, x even) reads those words and takes each
  // lane's half: the other half of each word is a pixel of the same row (both
  // layouts keep a word's halfwords in one row), which this worker draws.
  // Else lanes::gather: a partial group's gather reads the next halfword too,
  // another worker's pixel maybe, or at h 0x1FFFFF the spare word after the
  // memory, and drops it.
  [[gnu::always_inline]] static Lanes readLanes(const u32* words, Lanes address, Lanes live) {
    Lanes d;
    const Lanes word = _mm256_srli_epi32(address, 1);
    if (lanes::bitsOf(live) == 0xFF && lanes::pairedWords(word)) {
      const Lanes shift = _mm256_slli_epi32(lanes::both(address, lanes::all(1)), 4);  // 16 for the high half
      d = lanes::both(_mm256_srlv_epi32(lanes::loadWords(words, word, true), shift), lanes::all(0xFFFF));
    } else {
      d = lanes::gather<u16>(words, address, live);
    }
    // from16: each field of d shifted up to its place in the word.
    const auto place = [&](int shift, u32 bits) { return lanes::both(_mm256_slli_epi32(d, shift), lanes::all(bits)); };
    return lanes::either(lanes::either(place(3, from16(kChannel16Bits)), place(6, from16(kChannel16Bits << 5))),
                         lanes::either(place(9, from16(kChannel16Bits << 10)), place(16, kWidenedAlpha)));
  }
  // to16: each field of the word shifted down to its place in the halfword.
  [[gnu::always_inline]] static Lanes elementLanes(Lanes word) {
    const auto take = [&](int shift, u32 bits) {
      return lanes::both(_mm256_srli_epi32(word, shift), lanes::all(bits));
    };
    return lanes::either(lanes::either(take(3, kChannel16Bits), take(6, kChannel16Bits << 5)),
                         lanes::either(take(9, kChannel16Bits << 10), take(16, kAlpha16Bit)));
  }
  [[gnu::always_inline]] static void writeElement(u32* words, u32 address, u32 element) {
    storeHalfword(words, address, static_cast<u16>(element));
  }
};

template <PixelKey K>
using FrameAccessOf = FrameAccess<(K & pixel_key::kFrame16) != 0>;
