// drawSpan for keys 0x30-0x3F: the depth test and blending.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x30 to 0x3F whose
// two low bits are not 2, the instances the rasterisers reach through spanFunctions.
template SpanFunctionType drawSpan<0x30>;
template SpanFunctionType drawSpan<0x31>;
template SpanFunctionType drawSpan<0x33>;
template SpanFunctionType drawSpan<0x34>;
template SpanFunctionType drawSpan<0x35>;
template SpanFunctionType drawSpan<0x37>;
template SpanFunctionType drawSpan<0x38>;
template SpanFunctionType drawSpan<0x39>;
template SpanFunctionType drawSpan<0x3B>;
template SpanFunctionType drawSpan<0x3C>;
template SpanFunctionType drawSpan<0x3D>;
template SpanFunctionType drawSpan<0x3F>;
