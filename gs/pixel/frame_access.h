#pragma once
// How the pipeline reaches a frame pixel, chosen by the PixelKey's 16-bit-frame
// bit. A frame access gives the destination as a 32-bit colour word (R bits
// 0-7, G 8-15, B 16-23, A 24-31) and stores a finished 32-bit word, already
// merged with that destination under the frame mask; every stage between works
// on 32-bit words alone. The 8-pixel kernel turns its words into the frame's
// elements on all lanes at once, then stores them; its destinations and merge
// are the frame access's own (readLanes, channelLanes, alphaLanes, mergeLanes).
#include <bit>

#include "gs/gs_primitive.h"
#include "gs/pixel/colour16.h"
#include "gs/pixel/gs_words.h"
#include "gs/pixel/lane_conversions.h"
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
  // What the kernel's read keeps for its stores: nothing.
  struct Held {};
  // The 8-pixel kernel's destinations, the group's at column x: the words of
  // the lanes on in live (lanes::gather); the lanes off read nothing and hold 0.
  [[gnu::always_inline]] static Lanes readLanes(const u32* words, Lanes address, int x, Lanes live, Held&) {
    return lanes::gatherWords(words, address, live, lanes::pairedColumns(x));
  }
  // The R, G and B bytes of the destinations readLanes gave.
  [[gnu::always_inline]] static ColourLanes channelLanes(Lanes dst, const Held&) {
    const Lanes byte = lanes::all(0xFF);
    return {lanes::both(dst, byte), lanes::both(_mm256_srli_epi32(dst, 8), byte),
            lanes::both(_mm256_srli_epi32(dst, 16), byte), lanes::none()};
  }
  // Their alpha bytes.
  [[gnu::always_inline]] static Lanes alphaLanes(Lanes dst) { return _mm256_srli_epi32(dst, 24); }
  // The words to store: the destination's bits under keep, word's elsewhere.
  [[gnu::always_inline]] static Lanes mergeLanes(Lanes word, Lanes keep, Lanes dst) {
    return lanes::either(lanes::without(word, keep), lanes::both(dst, keep));
  }
  // The kernel's stores, lane by lane: each word (merged) is its element.
  [[gnu::always_inline]] static void storeLanes(u32* words, Lanes address, Lanes word, Lanes, const Held&,
                                                Lanes mask) {
    lanes::scatter<u32>(words, address, word, lanes::bitsOf(mask));
  }
};

// PSMCT16 and PSMCT16S: one halfword per pixel, the address a halfword index.
// The destination is the widened halfword d, so DATE tests d's bit 15 and the
// blend reads Ad as 0x80 or 0. The word to store was merged with from16(d)
// under FBMSK (and under the alpha byte for AFAIL RGB_ONLY); from16 puts each
// bit of d where to16 takes it back from, so to16 of that word is
// (to16(colour) & ~to16(FBMSK)) | (d & to16(FBMSK)), every kept bit d's own.
template <>
struct FrameAccess<true> {
  static constexpr u32 kUnitBytes = sizeof(u16);
  static constexpr int kHalfBits = 16;  // a halfword's place in the high half of its word
  static u32 read(const u32* words, u32 address) { return from16(loadHalfword(words, address)); }
  static void write(u32* words, u32 address, u32 word) { storeHalfword(words, address, to16(word)); }

  // A whole group whose halfwords lie in four pairs of adjacent words
  // (lanes::pairedWords of h >> 1, as both layouts keep the columns x to x + 7
  // of a row, x even) is read by those words, and each lane's half taken; its
  // stores put each lane's halfword into the word read and store the words in
  // pairs, which the next group's read of the same pairs then takes straight
  // from the stores (halfword stores it would wait out). The other half of each word is a pixel of the same row
  // (both layouts keep a word's halfwords in one row): the worker drawing this
  // row draws it, and no other draws into these words meanwhile (the workers
  // keep to their bands of rows; rows that share words with other bands', and
  // buffers of other layouts over these words, wait for each other), so
  // between the read and the store of its own group the word is unchanged.
  struct Held {
    Lanes words;  // the words read, in pairs
    Lanes shift;  // kHalfBits for a lane whose halfword is its word's high half, else 0
    Lanes high;   // each lane's halfword in its high half (readLanes)
    bool inPairs = false;
  };
  // The merge with each destination waits for the stores, which make it on
  // the halfwords (to16 keeps each bit where it is or drops it, so to16 of the
  // merge is the merge of the to16s): the destinations are never widened.

  // The 8-pixel kernel's destinations: the halfwords of the lanes on in live,
  // each in its lane's high half, where bit 31 is the alpha bit that DATE
  // tests (the rest is no colour word: channelLanes and alphaLanes take the
  // blend's Cd and Ad from it); lanes off hold 0. A group read otherwise takes lanes::gather: a
  // partial group's gather reads the next halfword too, another worker's
  // pixel maybe, or at h 0x1FFFFF the spare word after the memory, and drops
  // it. (The column, from which the 32-bit access knows its pairs, is not
  // enough here: an even group's halfwords may run from the last word of the
  // memory to the first.)
  [[gnu::always_inline]] static Lanes readLanes(const u32* words, Lanes address, int, Lanes live, Held& held) {
    // Each lane's halfword in the high half of dh, where its alpha bit is
    // already where from16 puts it.
    Lanes dh;
    const Lanes word = _mm256_srli_epi32(address, 1);
    held.inPairs = lanes::bitsOf(live) == 0xFF && lanes::pairedWords(word);
    if (held.inPairs) {
      held.words = lanes::loadWords(words, word, true);
      held.shift = _mm256_slli_epi32(lanes::both(address, lanes::all(1)), std::countr_zero(u32{kHalfBits}));
      dh = _mm256_sllv_epi32(held.words, _mm256_xor_si256(held.shift, lanes::all(kHalfBits)));
    } else {
      dh = _mm256_slli_epi32(lanes::gather<u16>(words, address, live), kHalfBits);
    }
    held.high = dh;
    return dh;
  }

  // The R, G and B bytes of from16 of the destinations readLanes gave.
  [[gnu::always_inline]] static ColourLanes channelLanes(Lanes dh, const Held&) {
    const auto channel = [&](int shift) {
      return lanes::both(_mm256_srli_epi32(dh, shift), lanes::all(from16(kChannel16Bits)));
    };
    return {channel(13), channel(18), channel(23), lanes::none()};
  }
  // Their alpha bytes: 0x80 or 0.
  [[gnu::always_inline]] static Lanes alphaLanes(Lanes dh) {
    return _mm256_srli_epi32(lanes::both(dh, lanes::all(kWidenedAlpha)), 24);
  }
  // The words unmerged: storeLanes merges their halfwords.
  [[gnu::always_inline]] static Lanes mergeLanes(Lanes word, Lanes, Lanes) { return word; }

  // to16 of each lane, in its low 16 bits: the bits kept (top five of each
  // channel, top one of the alpha) moved into place by two multiply-adds, the
  // byte pairs R, G and B, A of each word giving R + 32 G and B + 2 A, the
  // halves then L + 1024 H, and the three bits below each channel shifted
  // out: 8 x (r | g << 5) + 8 x 1024 x (b | a << 5), no sum near a limit.
  [[gnu::always_inline]] static Lanes elementLanes(Lanes word) {
    const Lanes kept = lanes::both(word, lanes::all(from16(0xFFFF)));
    const Lanes halves = _mm256_maddubs_epi16(kept, lanes::all(0x02'01'20'01));
    return _mm256_srli_epi32(_mm256_madd_epi16(halves, lanes::all(0x0400'0001)), 3);
  }

  // The stores of the lanes on in mask, lowest first: exactly each pixel's two
  // bytes, to16 of word with the halfword read under to16 of keep, or for a
  // group read in pairs its words whole (the lanes off, and each lane's bits
  // under to16 of keep, keep the halfword read).
  [[gnu::always_inline]] static void storeLanes(u32* words, Lanes address, Lanes word, Lanes keep, const Held& held,
                                                Lanes mask) {
    const Lanes element = elementLanes(word);
    const Lanes kept = elementLanes(keep);
    if (!held.inPairs) {
      const Lanes merged =
          lanes::either(lanes::without(element, kept), lanes::both(_mm256_srli_epi32(held.high, kHalfBits), kept));
      lanes::scatter<u16>(words, address, merged, lanes::bitsOf(mask));
      return;
    }
    if (!lanes::anyOn(mask)) return;
    const Lanes stored =
        lanes::both(_mm256_sllv_epi32(lanes::without(lanes::all(0xFFFF), kept), held.shift), mask);
    const Lanes merged = lanes::either(lanes::without(held.words, stored),
                                       lanes::both(_mm256_sllv_epi32(element, held.shift), stored));
    lanes::storeWords(words, _mm256_srli_epi32(address, 1), merged, 0xFF, true);
  }
};

template <PixelKey K>
using FrameAccessOf = FrameAccess<(K & pixel_key::kFrame16) != 0>;
