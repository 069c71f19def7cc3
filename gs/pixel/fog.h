#pragma once
// Fog: R, G, B move towards FOGCOL by the fog coefficient F (255 keeps the
// colour, 0 gives the fog colour); the alpha never changes.
#include "gs/gs_primitive.h"
#include "gs/pixel/source_colour.h"

// C' = (F x C + (255 - F) x Cf) >> 8. The divisor is 256, not 255: F 255
// lowers every channel from 1 up by one, F 0 gives the fog colour less one.
constexpr s32 fogChannel(s32 f, s32 c, s32 fogC) { return (f * c + (255 - f) * fogC) >> 8; }

inline void applyFog(const GsDrawState& prim, s32 f, SourceColour& c) {
  c.R = fogChannel(f, c.R, prim.fogR);
  c.G = fogChannel(f, c.G, prim.fogG);
  c.B = fogChannel(f, c.B, prim.fogB);
}
