#pragma once
// The constant-colour span fill: pixels x0 to x1 (inclusive) of one row, every
// one with the same colour and depth, for primitives with no texture, fog,
// blend, destination alpha test or depth compare (GsDrawState::constFill). The
// span functions of every frame format call it.
#include "gs/gs_primitive.h"

// z: the span's depth value, already clamped and truncated (spanDepth); R, G,
// B, A in 0..255. The alpha test is decided once for the span; the whole
// colour pass runs before the whole depth pass, so a word that is one
// column's frame pixel and another's depth pixel ends with the depth.
void fillSpan(Gs* gs, const GsPrimitive* prim, const RowAddress* row, int x0, int x1, u32 z, int R, int G, int B,
              int A);
