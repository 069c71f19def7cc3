#pragma once
// Fog on eight lanes (fog.h): C' = (F x C + (255 - F) x Cf) >> 8 per lane.
#include "gs/pixel/lane_conversions.h"

[[gnu::always_inline]] inline Lanes fogChannelLanes(Lanes f, Lanes c, s32 fogC) {
  const Lanes kept = _mm256_mullo_epi32(f, c);
  const Lanes fogged = _mm256_mullo_epi32(_mm256_sub_epi32(lanes::all(255), f), lanes::all(static_cast<u32>(fogC)));
  return _mm256_srai_epi32(_mm256_add_epi32(kept, fogged), 8);
}

[[gnu::always_inline]] inline void applyFogLanes(const GsDrawState& prim, Lanes f, ColourLanes& c) {
  c.R = fogChannelLanes(f, c.R, prim.fogR);
  c.G = fogChannelLanes(f, c.G, prim.fogG);
  c.B = fogChannelLanes(f, c.B, prim.fogB);
}
