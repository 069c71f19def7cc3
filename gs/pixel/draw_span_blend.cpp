// drawSpan for keys 0x20-0x2F: blending, no depth test.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x20 to 0x2F whose
// two low bits are not 2, the instances the rasterisers reach through spanFunctions.
template SpanFunctionType drawSpan<0x20>;
template SpanFunctionType drawSpan<0x21>;
template SpanFunctionType drawSpan<0x23>;
template SpanFunctionType drawSpan<0x24>;
template SpanFunctionType drawSpan<0x25>;
template SpanFunctionType drawSpan<0x27>;
template SpanFunctionType drawSpan<0x28>;
template SpanFunctionType drawSpan<0x29>;
template SpanFunctionType drawSpan<0x2B>;
template SpanFunctionType drawSpan<0x2C>;
template SpanFunctionType drawSpan<0x2D>;
template SpanFunctionType drawSpan<0x2F>;
