#pragma once
// The definition of drawPixel, for the units that compile its instances.
#include <cassert>

#include "gs/pixel/draw_pixel.h"
#include "gs/pixel/shade_pixel.h"

// The per-pixel form's texture coordinates: U, V arrive as integers.
struct PixelTexture {
  float S, T, Q;
  s32 U, V;
};

template <PixelKey K>
void drawPixel(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x, u32 z, int R, int G, int B, int A,
               float S, float T, float Q, int U, int V, u8 fog) {
  // A 32-bit instance given a 16-bit row would take halfword indices for word
  // indices, up to 4 MiB past the memory.
  assert(prim->fb16 == ((K & pixel_key::kFrame16) != 0));
  shadePixel<K>(gs, *prim, *row, static_cast<u32>(x), z, SourceColour{R, G, B, A}, fog, PixelTexture{S, T, Q, U, V});
}
