#pragma once
// The per-pixel function: the whole pipeline for one pixel whose values arrive
// finished (points, line pixels, sprites of extreme depth). One instance per
// PixelKey with K & 3 other than 2, compiled in the draw_pixel_*.cpp and
// draw_pixel16_*.cpp units; the rasterisers reach them only through
// pixelFunctions.
#include <type_traits>

#include "gs/gs_primitive.h"

using PixelFunctionType = std::remove_pointer_t<PixelFunction>;

template <PixelKey K>
void drawPixel(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, u32 z, int R, int G, int B, int A,
               float S, float T, float Q, int U, int V, u8 fog);
