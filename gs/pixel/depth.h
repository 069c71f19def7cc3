#pragma once
// The depth stage: the depth value of a pixel in the buffer's format, its
// place in the depth buffer, the test by ZTST and the write after the colour.
//
// Depth formats (GsDrawState::zpsm, ZBUF.PSM | 0x30):
//   PSMZ32  words      stored as read          the word = value
//   PSMZ24  words      bits 0-23 of the word   bits 0-23 = value, 24-31 kept
//   PSMZ16, PSMZ16S    halfwords               the halfword = value
//   undefined modes    words, as PSMZ32, with zmax 0xFFFF
// The value never exceeds zmax, so no store loses bits of it.
#include <algorithm>

#include "gs/gs_draw_registers.h"
#include "gs/gs_primitive.h"
#include "gs/pixel/gs_words.h"

inline constexpr u32 kDepth24Mask = 0x00FFFFFF;

// One pixel's depth between the test and the write.
struct DepthPixel {
  u32 z;      // the value, at most zmax
  u32 index;  // its element in GS memory: a halfword for 16-bit depth, else a word
  bool z16;   // 16-bit depth
};

// The per-pixel form's depth: the caller's u32 limited to the format; no
// 0xFFFFFF00 limit applies here.
inline DepthPixel depthPixel(const GsDrawState& prim, const RowAddress::Half& depth, u32 x, u32 z) {
  return {std::min(z, prim.zmax), depth.at(x), isDepth16(prim.zpsm)};
}

// The stored depth at index: the halfword for 16-bit depth, else the word,
// PSMZ24 keeping bits 0-23.
inline u32 readDepth(const u32* words, const GsDrawState& prim, bool z16, u32 index) {
  if (z16) return loadHalfword(words, index);
  const u32 word = words[index];
  return prim.zpsm == kPsmZ24 ? word & kDepth24Mask : word;
}

// The test by ZTST, unsigned; NEVER and ALWAYS read nothing. ZTST is 2 bits, so
// the last row is GREATER's.
inline bool depthPasses(const u32* words, const GsDrawState& prim, const DepthPixel& d) {
  switch (prim.ztst) {
    case Test::kZtstNever: return false;
    case Test::kZtstAlways: return true;
    case Test::kZtstGequal: return d.z >= readDepth(words, prim, d.z16, d.index);
    default: return d.z > readDepth(words, prim, d.z16, d.index);
  }
}

// The stores of value z at element index: 16-bit depth's halfword; PSMZ24's
// bits 0-23, reading the word only now, so that bits 24-31 just stored there
// by the same pixel's colour stay; every other format's whole word.
inline void storeDepth16(u32* words, u32 index, u32 z) { storeHalfword(words, index, static_cast<u16>(z)); }
inline void storeDepth24(u32* words, u32 index, u32 z) {
  words[index] = (words[index] & ~kDepth24Mask) | (z & kDepth24Mask);
}
inline void storeDepth32(u32* words, u32 index, u32 z) { words[index] = z; }

// The write, after the pixel's colour store.
inline void writeDepth(u32* words, const GsDrawState& prim, const DepthPixel& d) {
  if (d.z16) {
    storeDepth16(words, d.index, d.z);
  } else if (prim.zpsm == kPsmZ24) {
    storeDepth24(words, d.index, d.z);
  } else {
    storeDepth32(words, d.index, d.z);
  }
}
