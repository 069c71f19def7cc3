#pragma once
// The pixels a primitive may draw, from its vertices' 12.4 coordinates, cut
// to the scissor: what decides overlaps between primitives, textures and
// buffers.
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gs_primitive.h"

// CLAMP's WMS and WMT; 2 and 3 are the region modes.
inline constexpr u32 kWrapRepeat = 0;
inline constexpr u32 kWrapClamp = 1;
// A texture coordinate this close to a texel edge may fall on either side of it.
inline constexpr double kTexelEdgeMargin = 0.05;
inline constexpr double kSubTexels = 16;  // U, V, X and Y count sixteenths

constexpr s32 floorPixel(s32 x) { return x >> 4; }          // 12.4 to pixels, rounded down
constexpr s32 ceilPixel(s32 x) { return (x + 15) >> 4; }    // rounded up

// The pixel rectangle: the vertices' span, the scissor, and for sprites and
// triangles (which cover pixel centres from the first column at or right of
// their left edge to the last left of their right edge) the tighter bounds.
PixelRect pixelRect(const GsPrimitive& p);

// The texels a textured primitive may read: the whole texture unless its
// coordinates say less (a sprite's narrowed to its pixel rectangle); repeat
// and clamp ranges widened by 0.05 and, filtered linearly, by half a texel.
PixelRect texelRect(const GsPrimitive& p);

// Whether the texture may read pixels the primitive writes within rect, in
// the frame buffer or (depth-tested) the depth buffer: pages in common for
// different buffers, pixels in common for the same one.
bool textureOverlapsTarget(const GsPrimitive& p, const PixelRect& rect);
