#pragma once
// The definition of drawPixel, for the units that compile its instances. The
// stages run in the pipeline's order; a stage whose key bit is clear is not
// compiled in:
//   depth test; texture; fog; alpha test with AFAIL; colour address,
//   destination read and destination alpha test; blend; COLCLAMP, FBA and the
//   merges; colour store and count; depth write.
#include <cassert>

#include "gs/gs.h"
#include "gs/pixel/alpha_test.h"
#include "gs/pixel/colour_output.h"
#include "gs/pixel/depth.h"
#include "gs/pixel/draw_pixel.h"
#include "gs/pixel/fetch_texel.h"
#include "gs/pixel/fog.h"
#include "gs/pixel/frame_access.h"
#include "gs/pixel/texel_coords.h"
#include "gs/pixel/texture_function.h"

template <PixelKey K>
void drawPixel(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, u32 z, int R, int G, int B, int A,
               [[maybe_unused]] float S, [[maybe_unused]] float T, [[maybe_unused]] float Q,
               [[maybe_unused]] int U, [[maybe_unused]] int V, [[maybe_unused]] u8 fog) {
  using namespace pixel_key;
  // A 32-bit instance given a 16-bit row would take halfword indices for word
  // indices, up to 4 MiB past the memory.
  assert(prim->fb16 == ((K & kFrame16) != 0));
  u32* words = gs->memory.words();
  const auto column = static_cast<u32>(x);
  WriteFlags flags{.writeZ = prim->zwrite != 0};
  [[maybe_unused]] DepthPixel depth;
  if constexpr ((K & kZte) != 0) {
    depth = depthPixel(*prim, row->depth, column, z);
    if (!depthPasses(words, *prim, depth)) return;
  }
  SourceColour colour{R, G, B, A};
  if constexpr ((K & kTme) != 0) {
    TexelCoords texel;
    if constexpr ((K & kFst) != 0) {
      texel = texelOfUv(U, V);
    } else {
      texel = texelOfStq(S, T, Q, prim->tw, prim->th);
    }
    applyTextureFunction(*prim, fetchTexel(gs, prim, texel.u, texel.v), colour);
  }
  if constexpr ((K & kFge) != 0) applyFog(*prim, fog, colour);
  if constexpr ((K & kAte) != 0) {
    if (!alphaTest(*prim, colour.A, flags)) return;
  }
  if (!outputColour<FrameAccessOf<K>, (K & kAbe) != 0>(words, *prim, row->frame, column, colour, flags)) return;
  if constexpr ((K & kZte) != 0) {
    if (flags.writeZ) writeDepth(words, *prim, depth);
  }
}
