#pragma once
// The alpha test: the source alpha against TEST.AREF by ATST, and on failure
// AFAIL's choice of the writes that still happen.
#include "gs/gs_draw_registers.h"
#include "gs/gs_primitive.h"

// What one pixel stores: the colour word (and counts it), the word with its own
// alpha byte rather than the destination's, the depth value.
struct WriteFlags {
  bool writeFb = true;
  bool writeAlpha = true;
  bool writeZ = false;  // starts as GsDrawState::zwrite
};

// Whether alpha a passes. Both sides are 0..255, so the signed compare is the
// unsigned one; ATST is 3 bits, so the last row is NOTEQUAL's.
constexpr bool alphaPasses(const GsDrawState& prim, s32 a) {
  switch (prim.atst) {
    case Test::kAtstNever: return false;
    case Test::kAtstAlways: return true;
    case Test::kAtstLess: return a < prim.aref;
    case Test::kAtstLequal: return a <= prim.aref;
    case Test::kAtstEqual: return a == prim.aref;
    case Test::kAtstGequal: return a >= prim.aref;
    case Test::kAtstGreater: return a > prim.aref;
    default: return a != prim.aref;
  }
}

// Runs the test on alpha a and narrows the flags by AFAIL; false when the
// pixel ends here (KEEP). AFAIL is 2 bits, so the last row is RGB_ONLY's.
inline bool alphaTest(const GsDrawState& prim, s32 a, WriteFlags& flags) {
  if (alphaPasses(prim, a)) return true;
  switch (prim.afail) {
    case Test::kAfailKeep: return false;
    case Test::kAfailFbOnly: flags.writeZ = false; break;
    case Test::kAfailZbOnly: flags.writeFb = false; break;
    default: flags.writeAlpha = false; flags.writeZ = false; break;
  }
  return true;
}
