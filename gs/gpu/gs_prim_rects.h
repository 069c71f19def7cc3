#pragma once
// The rectangles of a primitive in GS pixels, from its vertices' 12.4
// coordinates: the pixels it may draw, the area its page sets cover, and the
// texels it may read.
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gs_primitive.h"

// Pixels the primitive may cover inside the scissor: from the floor of the
// smallest to the ceiling of the largest coordinate, and for sprites and
// triangles, whose pixels are sampled at their top-left corners, from the
// ceiling of the smallest to the ceiling of the largest less one.
PixelRect pixelRect(const GsPrimitive& prim);
// The floor of the smallest to the ceiling of the largest coordinate, cut to
// the scissor: the area whose pages the primitive's draw reads or writes.
PixelRect boundingRect(const GsPrimitive& prim);
// Texels a textured primitive may read, with `pixels` its pixelRect: the
// whole texture unless its coordinates bound the range (repeat and clamp
// modes), widened by 0.05 and, with linear filtering, by half a texel.
PixelRect texelRect(const GsPrimitive& prim, const PixelRect& pixels);
