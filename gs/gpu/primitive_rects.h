#pragma once
// Whether a primitive's texture may overlap what it draws, over the
// rectangles of gs_prim_rects.h.
#include "gs/gpu/gs_page_geometry.h"
#include "gs/gpu/gs_prim_rects.h"
#include "gs/gs_primitive.h"

// CLAMP's WMS and WMT; 2 and 3 are the region modes.
inline constexpr u32 kWrapRepeat = 0;
inline constexpr u32 kWrapClamp = 1;
// A texture coordinate this close to a texel edge may fall on either side of it.
inline constexpr double kTexelEdgeMargin = 0.05;
inline constexpr double kSubTexels = 16;  // U, V, X and Y count sixteenths

// The texels a textured primitive may read (texelRect over its pixelRect).
inline PixelRect texelRect(const GsPrimitive& p) { return texelRect(p, pixelRect(p)); }

// Whether the texture may read pixels the primitive writes within rect, in
// the frame buffer or (depth-tested) the depth buffer: pages in common for
// different buffers, pixels in common for the same one.
bool textureOverlapsTarget(const GsPrimitive& p, const PixelRect& rect);
