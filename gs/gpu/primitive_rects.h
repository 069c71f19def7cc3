#pragma once
// The pixels a primitive may draw, from its vertices' 12.4 coordinates, cut
// to the scissor: what decides overlaps between primitives, textures and
// buffers.
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gs_primitive.h"

constexpr s32 floorPixel(s32 x) { return x >> 4; }          // 12.4 to pixels, rounded down
constexpr s32 ceilPixel(s32 x) { return (x + 15) >> 4; }    // rounded up

// The pixel rectangle: the vertices' span, the scissor, and for sprites and
// triangles (which cover pixel centres from the first column at or right of
// their left edge to the last left of their right edge) the tighter bounds.
PixelRect pixelRect(const GsPrimitive& p);
