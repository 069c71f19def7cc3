#pragma once
// The texture stage of the 8-pixel kernel, between the depth test and fog:
// the texel coordinates of the key's form on all eight lanes, one 8-texel
// fetch, the texture-feedback test, and the texture function. Lanes that are
// off take part in the arithmetic and the 8-texel fetch; nothing of theirs is
// used.
#include "gs/gs.h"
#include "gs/pixel/depth_lanes.h"
#include "gs/pixel/fetch_texel.h"
#include "gs/pixel/fetch_texel_lanes.h"
#include "gs/pixel/texel_coords_lanes.h"
#include "gs/pixel/texture_feedback_lanes.h"
#include "gs/pixel/texture_function_lanes.h"

// colour: the shaded colour in, the source colour out. depth: the group's
// depth elements, read only with a depth test in the key. False refuses the
// group before anything is written: the format is one the 8-texel fetch does
// not serve, or a live lane's texel may lie where the group draws, while the
// texture may overlap the frame or depth buffer (texFeedback).
template <PixelKey K, typename FrameOut>
[[gnu::always_inline]] inline bool textureLanes(const Gs* gs, const GsPrimitive& prim, const RowAddress& row, int x,
                                                const PixelBlock& block, Lanes live,
                                                [[maybe_unused]] const DepthLanes& depth, ColourLanes& colour) {
  using namespace pixel_key;
  TexelCoordLanes c;
  if constexpr ((K & kFst) != 0) {
    c = texelOfUvLanes(block.U, block.V);
  } else {
    c = texelOfStqLanes(block.S, block.T, block.Q, prim.tw, prim.th);
  }
  Lanes texel, offset;
  const bool feedback = prim.texFeedback != 0;
  if (!fetchTexelLanes(gs, prim, c.u, c.v, texel, offset)) {
    // Under feedback a texel may have to be read after the stores of the
    // pixels before it, which only the scalar pipeline does.
    if (feedback) return false;
    s32 u[lanes::kCount], v[lanes::kCount];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u), c.u);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), c.v);
    u32 texels[lanes::kCount] = {};
    lanes::forEachOn(lanes::bitsOf(live), [&](int i) { texels[i] = fetchTexel(gs, &prim, u[i], v[i]); });
    texel = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels));
  } else if (feedback) {
    ByteRangeLanes written = pixelBytesLanes(live, lanes::addresses(row.frame, x), FrameOut::kUnitBytes);
    if constexpr ((K & kZte) != 0) {
      // With a depth test the depth elements count, written or not.
      written = joinedLanes(written, pixelBytesLanes(live, depth.index, depth.z16 ? sizeof(u16) : sizeof(u32)));
    }
    if (texelsMeetLanes(live, offset, written)) return false;
  }
  applyTextureFunctionLanes(prim, texel, colour);
  return true;
}
