#pragma once
// Draw states of the hardware path's tests: a blend set in one call.
#include "gs/gs_primitive.h"

namespace testing_support {

// Blending (A - B) x C + D with COLCLAMP as given (the selectors of ALPHA).
inline void setBlend(GsDrawState& p, u32 a, u32 b, u32 c, u32 d, bool colclamp) {
  p.blend = 1;
  p.blendA = a;
  p.blendB = b;
  p.blendC = c;
  p.blendD = d;
  p.colclamp = colclamp;
}

}  // namespace testing_support
