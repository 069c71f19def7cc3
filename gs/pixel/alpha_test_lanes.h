#pragma once
// The alpha test on eight lanes (alpha_test.h): one compare of the eight
// alphas with AREF, and AFAIL's choice applied to the lane masks.
#include "gs/pixel/alpha_test.h"
#include "gs/pixel/lane_masks.h"

// The lanes whose alpha passes ATST (signed compares, as alphaPasses).
[[gnu::always_inline]] inline Lanes alphaPassLanes(const GsDrawState& prim, Lanes a) {
  const Lanes ref = lanes::all(static_cast<u32>(prim.aref));
  switch (prim.atst) {
    case Test::kAtstNever: return lanes::none();
    case Test::kAtstAlways: return lanes::allOn();
    case Test::kAtstLess: return lanes::greater(ref, a);
    case Test::kAtstLequal: return lanes::notGreater(a, ref);
    case Test::kAtstEqual: return lanes::equal(a, ref);
    case Test::kAtstGequal: return lanes::notGreater(ref, a);
    case Test::kAtstGreater: return lanes::greater(a, ref);
    default: return lanes::notEqual(a, ref);
  }
}

// The failing lanes lose what AFAIL takes from them: KEEP the whole pixel,
// FB_ONLY the depth, ZB_ONLY the colour, RGB_ONLY the alpha byte and the depth.
[[gnu::always_inline]] inline void alphaTestLanes(const GsDrawState& prim, Lanes a, LaneMasks& m) {
  const Lanes pass = alphaPassLanes(prim, a);
  switch (prim.afail) {
    case Test::kAfailKeep: m.live = lanes::both(m.live, pass); break;
    case Test::kAfailFbOnly: m.depth = lanes::both(m.depth, pass); break;
    case Test::kAfailZbOnly: m.colour = pass; break;
    default:
      m.alpha = pass;
      m.depth = lanes::both(m.depth, pass);
      break;
  }
}
