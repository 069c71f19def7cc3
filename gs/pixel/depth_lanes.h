#pragma once
// The depth stage on eight lanes (depth.h): the depth values and elements of a
// group, the test by ZTST over the lanes still drawn, and the writes after
// the group's colour stores.
#include "gs/pixel/depth.h"
#include "gs/pixel/lane_conversions.h"
#include "gs/pixel/lane_masks.h"

struct DepthLanes {
  Lanes z;      // the values, at most zmax
  Lanes index;  // their elements: halfwords for 16-bit depth, else words
  bool z16;
  // The whole words of 32-bit depth elements as the test read them, in the
  // lanes it read; wordsRead false when it read none (ZTST ALWAYS, 16-bit
  // depth).
  Lanes words;
  bool wordsRead;
  bool paired;  // lanes::pairedWords of index for 32-bit depth (lanes::pairedColumns)
};

[[gnu::always_inline]] inline DepthLanes depthLanes(const GsDrawState& prim, const RowAddress::Half& depth, int x, const PixelBlock& block) {
  return {depthValueLanes(block.z, prim.zmax), lanes::addresses(depth, x), isDepth16(prim.zpsm), lanes::none(), false,
          lanes::pairedColumns(x)};
}

// The stored depths of the lanes on in live (readDepth's rule; lanes off read
// nothing and hold 0; lanes::gather); 32-bit elements' whole words are kept
// in d.
[[gnu::always_inline]] inline Lanes storedDepthLanes(const u32* words, const GsDrawState& prim, DepthLanes& d, Lanes live) {
  if (d.z16) return lanes::gather<u16>(words, d.index, live);
  d.words = lanes::gatherWords(words, d.index, live, d.paired);
  d.wordsRead = true;
  return prim.zpsm == kPsmZ24 ? lanes::both(d.words, lanes::all(kDepth24Mask)) : d.words;
}

// live narrowed to the lanes that pass ZTST ALWAYS, GEQUAL or GREATER (NEVER
// ends the group before this). The compares are unsigned: z >= stored is
// max(z, stored) == z.
[[gnu::always_inline]] inline Lanes depthPassLanes(const u32* words, const GsDrawState& prim, DepthLanes& d, Lanes live) {
  if (prim.ztst == Test::kZtstAlways) return live;
  const Lanes stored = storedDepthLanes(words, prim, d, live);
  if (prim.ztst == Test::kZtstGequal) return lanes::both(live, lanes::equal(_mm256_max_epu32(d.z, stored), d.z));
  return lanes::without(live, lanes::equal(_mm256_max_epu32(d.z, stored), stored));
}

// The depth writes of the lanes on in mask, lowest first, by writeDepth's
// rule, the format chosen once for the group.
[[gnu::always_inline]] inline void writeDepthLanes(u32* words, const GsDrawState& prim, const DepthLanes& d, Lanes mask) {
  const u32 bits = lanes::bitsOf(mask);
  if (d.z16 || (prim.zpsm == kPsmZ24 && !d.wordsRead)) {
    u32 z[lanes::kCount], index[lanes::kCount];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), d.z);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index), d.index);
    if (d.z16) {
      lanes::forEachOn(bits, [&](int i) __attribute__((always_inline)) { storeDepth16(words, index[i], z[i]); });
    } else {
      lanes::forEachOn(bits, [&](int i) __attribute__((always_inline)) { storeDepth24(words, index[i], z[i]); });
    }
  } else if (prim.zpsm == kPsmZ24) {
    // storeDepth24 on the words the test read: the kernel draws no group whose
    // frame shares a word with its depth buffer (fbZOverlap), so every bit
    // 24-31 kept is still the one read, and the word is stored whole. The
    // lanes stored were all on when the test read.
    const Lanes kept = lanes::all(~kDepth24Mask);
    const Lanes merged = lanes::either(lanes::both(d.words, kept), lanes::without(d.z, kept));
    lanes::storeWords(words, d.index, merged, bits, d.paired);
  } else {
    lanes::storeWords(words, d.index, d.z, bits, d.paired);
  }
}
