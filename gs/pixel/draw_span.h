#pragma once
// The span function: pixels x0 to x1 (inclusive) of row y of a sprite or a
// triangle through the whole pipeline of key K. Three paths: the constant
// fill when neither colour nor depth changes along the span; pixel by pixel
// when the frame and the depth buffer share memory (GsDrawState::fbZOverlap),
// so that each pixel sees every earlier pixel's stores; otherwise groups of 8
// pixels to the kernel, the groups it declines drawn by the scalar pipeline.
// Kernel is shadeBlock<K> in the program; the tests and benchmarks also build
// the template with a kernel that declines every group, the scalar reference.
// One instance per PixelKey with K & 3 other than 2, compiled in the
// draw_span_*.cpp and draw_span16_*.cpp units; the rasterisers reach them
// only through spanFunctions.
#include <type_traits>

#include "gs/gs_primitive.h"
#include "gs/pixel/shade_block.h"

using SpanFunctionType = std::remove_pointer_t<SpanFunction>;

template <PixelKey K, ShadeBlockFunction Kernel = &shadeBlock<K>>
void drawSpan(Gs* gs, const GsPrimitive* prim, int y, int x0, int x1, const SpanStart* start, const GsVertex* flat);
