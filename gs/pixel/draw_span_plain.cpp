// drawSpan for keys 0x00-0x0F: neither depth nor blending.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x00 to 0x0F whose
// two low bits are not 2, the instances the rasterisers reach through spanFunctions.
template SpanFunctionType drawSpan<0x00>;
template SpanFunctionType drawSpan<0x01>;
template SpanFunctionType drawSpan<0x03>;
template SpanFunctionType drawSpan<0x04>;
template SpanFunctionType drawSpan<0x05>;
template SpanFunctionType drawSpan<0x07>;
template SpanFunctionType drawSpan<0x08>;
template SpanFunctionType drawSpan<0x09>;
template SpanFunctionType drawSpan<0x0B>;
template SpanFunctionType drawSpan<0x0C>;
template SpanFunctionType drawSpan<0x0D>;
template SpanFunctionType drawSpan<0x0F>;
