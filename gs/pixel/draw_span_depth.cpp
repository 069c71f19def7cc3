// drawSpan for keys 0x10-0x1F: the depth test, no blending.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x10 to 0x1F whose
// two low bits are not 2, the instances the rasterisers reach through spanFunctions.
template SpanFunctionType drawSpan<0x10>;
template SpanFunctionType drawSpan<0x11>;
template SpanFunctionType drawSpan<0x13>;
template SpanFunctionType drawSpan<0x14>;
template SpanFunctionType drawSpan<0x15>;
template SpanFunctionType drawSpan<0x17>;
template SpanFunctionType drawSpan<0x18>;
template SpanFunctionType drawSpan<0x19>;
template SpanFunctionType drawSpan<0x1B>;
template SpanFunctionType drawSpan<0x1C>;
template SpanFunctionType drawSpan<0x1D>;
template SpanFunctionType drawSpan<0x1F>;
