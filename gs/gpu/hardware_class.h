#pragma once
// Which primitives of a batch the graphics card draws with its own units and
// which the GS-memory program draws: the hardware path is taken only where
// its result equals the GS's.
#include "gs/gpu/gs_page_set.h"
#include "gs/gs_primitive.h"

// How a primitive is drawn.
enum class DrawClass : u8 {
  kGsMemory = 0,  // the GS pipeline run on the GS memory copy
  kHardware = 1,  // the graphics card's rasteriser, depth test and blender
  kDestCopy = 2,  // the graphics card, blending in the program with a copy of the destination
};

// A texture format read through the palette.
constexpr bool paletteTexture(u32 tpsm) {
  return tpsm == kPsmT8 || tpsm == kPsmT4 || tpsm == kPsmT8h || tpsm == kPsmT4hl || tpsm == kPsmT4hh;
}

// Whether the graphics card can draw p to the GS's bit as far as its frame,
// depth and blend go; never with gsMemoryOnly (VELMIRE_GSMEM set).
bool hardwareCapable(const GsPrimitive& p, bool gsMemoryOnly);

// What the texture's pages say about p, decided against the page sets.
struct TextureFacts {
  // The texture overlaps p's own pixels in the frame or depth buffer and p is
  // not a sprite that copies in an order that reads each texel before writing it.
  bool unsafeFeedback = false;
  // The pages of p's texels were drawn by the graphics card (asked only for a
  // blend the blender weighs, of a texture read from memory: else false).
  bool drawnPages = false;
};

// The facts for a textured p, the graphics card having drawn drawnPages.
TextureFacts textureFacts(const GsPrimitive& p, const PageSet& drawnPages);

// Whether p (a sprite) can blend in the program with a copy of the destination.
bool needsDestCopy(const GsPrimitive& p, const TextureFacts& texture);

// Whether the hardware path draws p as the GS does.
bool hardwarePath(const GsPrimitive& p, bool gsMemoryOnly, const TextureFacts& texture);

// The class of p: the hardware path where possible, with the destination
// copy where that is possible too; DATE, C = Ad and 16-bit frames blended
// other than by counting need the copy or the GS-memory path.
DrawClass drawClass(const GsPrimitive& p, bool gsMemoryOnly, const TextureFacts& texture);

// Whether two hardware-path primitives can share one set of pipeline states
// (frame, depth test, blend, alpha test, counting and exact modes).
bool sameHardwareState(const GsDrawState& a, const GsDrawState& b);
