#pragma once
// The definition of the 8-pixel kernel shadeBlock (shade_block.h).
//
// The stages, in the pipeline's order; one whose key bit is clear is not
// compiled in, the other settings are tested once per group:
//   lanes and source colour; depth value, element and test (ZTE); texture
//   (TME); fog (FGE); alpha test and AFAIL (ATE); colour elements,
//   destinations and destination alpha test; blend (ABE); the colour words;
//   colour stores and count; depth stores (ZTE).
// Every destination, stored depth and texel of the group is read before its
// first store, all colour words are stored before any depth, each lowest lane
// first. A textured group may be refused before anything is stored
// (texture_lanes.h); only the texture stage refuses.
// The frame's stages go through the key's frame access (frame_access.h).
#include "gs/gs.h"
#include "gs/pixel/alpha_test_lanes.h"
#include "gs/pixel/colour_output_lanes.h"
#include "gs/pixel/depth_lanes.h"
#include "gs/pixel/fog_lanes.h"
#include "gs/pixel/frame_access.h"
#include "gs/pixel/shade_block.h"
#include "gs/pixel/texture_lanes.h"

// shadeBlock's body, which the span function's group loop inlines: the
// compiler then keeps the constants of the span's groups in registers from
// one group to the next. The pixels stored are added to written, which the
// span function adds to pixelsWritten once (a thread-local sum costs more).
template <PixelKey K>
[[gnu::always_inline]] inline bool shadeGroup(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, int count,
                                              const PixelBlock* block, const GsVertex* flat, u64& written) {
  using namespace pixel_key;
  u32* words = gs->memory.words();
  using FrameOut = FrameAccessOf<K>;
  // The frame and depth lines of the group four ahead: at two ahead the reads
  // of a span's groups still waited on memory.
  constexpr int kAhead = 4 * lanes::kCount;
  lanes::prefetchColumn(words, row->frame, x + kAhead, FrameOut::kUnitBytes);
  if constexpr ((K & kZte) != 0) {
    lanes::prefetchColumn(words, row->depth, x + kAhead, row->depth.unitBytes);
  }
  LaneMasks masks = LaneMasks::group(count);
  ColourLanes colour = prim->iip ? interpolatedColourLanes(*block) : flatColourLanes(*flat);

  [[maybe_unused]] DepthLanes depth;
  if constexpr ((K & kZte) != 0) {
    if (prim->ztst == Test::kZtstNever) return true;
    depth = depthLanes(*prim, row->depth, x, *block);
    masks.live = depthPassLanes(words, *prim, depth, masks.live);
    if (!lanes::anyOn(masks.live)) return true;
    // Only the alpha test narrows the depth mask: without it ZMSK alone says
    // whether the depths are stored (below).
    if constexpr ((K & kAte) != 0) masks.depth = prim->zwrite ? lanes::allOn() : lanes::none();
  }

  if constexpr ((K & kTme) != 0) {
    if (!textureLanes<K, FrameOut>(gs, *prim, *row, x, *block, masks.live, depth, colour)) return false;
  }
  if constexpr ((K & kFge) != 0) applyFogLanes(*prim, fogFactorLanes(block->fog), colour);
  if constexpr ((K & kAte) != 0) {
    alphaTestLanes(*prim, colour.A, masks);
    if (!lanes::anyOn(masks.live)) return true;
  }

  const auto out = outputColourLanes<FrameOut, (K & kAbe) != 0>(words, *prim, row->frame, x, colour, masks);
  storeColourLanes<FrameOut>(words, out, lanes::both(masks.live, masks.colour), written);
  if constexpr ((K & kZte) != 0 && (K & kAte) != 0) {
    writeDepthLanes(words, *prim, depth, lanes::both(masks.live, masks.depth));
  } else if constexpr ((K & kZte) != 0) {
    if (prim->zwrite) writeDepthLanes(words, *prim, depth, masks.live);
  }
  return true;
}

template <PixelKey K>
bool shadeBlock(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, int count, const PixelBlock* block,
                const GsVertex* flat) {
  u64 written = 0;
  const bool done = shadeGroup<K>(gs, prim, row, x, count, block, flat, written);
  pixelsWritten += written;
  return done;
}
