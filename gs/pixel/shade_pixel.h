#pragma once
// The scalar pipeline of one pixel whose values are already integers, shared
// by the per-pixel function and the span function's scalar paths. The stages
// run in the pipeline's order; a stage whose key bit is clear is not compiled
// in:
//   depth test; texture; fog; alpha test with AFAIL; colour address,
//   destination read and destination alpha test; blend; COLCLAMP, FBA and the
//   merges; colour store and count; depth write.
#include "gs/gs.h"
#include "gs/pixel/alpha_test.h"
#include "gs/pixel/colour_output.h"
#include "gs/pixel/depth.h"
#include "gs/pixel/fog.h"
#include "gs/pixel/frame_access.h"

// z: the depth value before the format's zmax; colour: the shaded colour; fog:
// the fog coefficient 0..255; texture: the form's own texture coordinates
// (the per-pixel form's S, T, Q and integer U, V; the span forms' S, T, Q and
// float U, V), which only the texture stage reads.
template <PixelKey K, typename Texture>
[[gnu::always_inline]] inline void shadePixel(Gs* gs, const GsPrimitive& prim, const RowAddress& row, u32 x, u32 z,
                                              SourceColour colour, s32 fog,
                                              [[maybe_unused]] const Texture& texture) {
  using namespace pixel_key;
  u32* words = gs->memory.words();
  WriteFlags flags{.writeZ = prim.zwrite != 0};
  [[maybe_unused]] DepthPixel depth;
  if constexpr ((K & kZte) != 0) {
    depth = depthPixel(prim, row.depth, x, z);
    if (!depthPasses(words, prim, depth)) return;
  }
  // The texture stage (texel coordinates from `texture`, the texel fetch and
  // the texture function on the colour) comes with the texel fetch; until
  // then a textured primitive draws nothing.
  if constexpr ((K & kTme) != 0) return;
  if constexpr ((K & kFge) != 0) applyFog(prim, fog, colour);
  if constexpr ((K & kAte) != 0) {
    if (!alphaTest(prim, colour.A, flags)) return;
  }
  if (!outputColour<FrameAccessOf<K>, (K & kAbe) != 0>(words, prim, row.frame, x, colour, flags)) return;
  if constexpr ((K & kZte) != 0) {
    if (flags.writeZ) writeDepth(words, prim, depth);
  }
}
