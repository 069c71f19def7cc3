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
#include "gs/pixel/fetch_texel.h"
#include "gs/pixel/fog.h"
#include "gs/pixel/frame_access.h"
#include "gs/pixel/texel_coords.h"
#include "gs/pixel/texture_function.h"

// z: the depth value before the format's zmax; colour: the shaded colour; fog:
// the fog coefficient 0..255; texture: the form's own texture coordinates
// (the per-pixel form's S, T, Q and integer U, V; the span forms' S, T, Q and
// float U, V), which only the texture stage reads. The texel is fetched just
// before the pixel's own stores, so a primitive sampling its own frame reads
// what every earlier pixel left there.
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
  if constexpr ((K & kTme) != 0) {
    // texelOfUv takes the form's U, V as they are: integers per pixel,
    // interpolated floats in spans.
    TexelCoords texel;
    if constexpr ((K & kFst) != 0) {
      texel = texelOfUv(texture.U, texture.V);
    } else {
      texel = texelOfStq(texture.S, texture.T, texture.Q, prim.tw, prim.th);
    }
    applyTextureFunction(prim, fetchTexel(gs, &prim, texel.u, texel.v), colour);
  }
  if constexpr ((K & kFge) != 0) applyFog(prim, fog, colour);
  if constexpr ((K & kAte) != 0) {
    if (!alphaTest(prim, colour.A, flags)) return;
  }
  if (!outputColour<FrameAccessOf<K>, (K & kAbe) != 0>(words, prim, row.frame, x, colour, flags)) return;
  if constexpr ((K & kZte) != 0) {
    if (flags.writeZ) writeDepth(words, prim, depth);
  }
}
