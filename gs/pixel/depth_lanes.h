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
};

[[gnu::always_inline]] inline DepthLanes depthLanes(const GsDrawState& prim, const RowAddress::Half& depth, int x, const PixelBlock& block) {
  return {depthValueLanes(block.z, prim.zmax), lanes::addresses(depth, x), isDepth16(prim.zpsm)};
}

// The stored depths of the lanes on in live (readDepth's rule; lanes off read
// nothing and hold 0; lanes::gather).
[[gnu::always_inline]] inline Lanes storedDepthLanes(const u32* words, const GsDrawState& prim, const DepthLanes& d, Lanes live) {
  if (d.z16) return lanes::gather<u16>(words, d.index, live);
  const Lanes word = lanes::gather<u32>(words, d.index, live);
  return prim.zpsm == kPsmZ24 ? lanes::both(word, lanes::all(kDepth24Mask)) : word;
}

// live narrowed to the lanes that pass ZTST ALWAYS, GEQUAL or GREATER (NEVER
// ends the group before this). The compares are unsigned: z >= stored is
// max(z, stored) == z.
[[gnu::always_inline]] inline Lanes depthPassLanes(const u32* words, const GsDrawState& prim, const DepthLanes& d, Lanes live) {
  if (prim.ztst == Test::kZtstAlways) return live;
  const Lanes stored = storedDepthLanes(words, prim, d, live);
  if (prim.ztst == Test::kZtstGequal) return lanes::both(live, lanes::equal(_mm256_max_epu32(d.z, stored), d.z));
  return lanes::without(live, lanes::equal(_mm256_max_epu32(d.z, stored), stored));
}

// The depth writes of the lanes on in mask, lowest first, by writeDepth's
// rule, the format chosen once for the group.
[[gnu::always_inline]] inline void writeDepthLanes(u32* words, const GsDrawState& prim, const DepthLanes& d, Lanes mask) {
  u32 z[lanes::kCount], index[lanes::kCount];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), d.z);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(index), d.index);
  const u32 bits = lanes::bitsOf(mask);
  if (d.z16) {
    lanes::forEachOn(bits, [&](int i) { storeDepth16(words, index[i], z[i]); });
  } else if (prim.zpsm == kPsmZ24) {
    lanes::forEachOn(bits, [&](int i) { storeDepth24(words, index[i], z[i]); });
  } else {
    lanes::forEachOn(bits, [&](int i) { storeDepth32(words, index[i], z[i]); });
  }
}
