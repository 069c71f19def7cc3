// drawSpan for keys 0x50-0x5F, 16-bit frames: the depth test, no blending.
#include "gs/pixel/draw_span_pipeline.h"

template SpanFunctionType drawSpan<0x50>;
template SpanFunctionType drawSpan<0x51>;
template SpanFunctionType drawSpan<0x53>;
template SpanFunctionType drawSpan<0x54>;
template SpanFunctionType drawSpan<0x55>;
template SpanFunctionType drawSpan<0x57>;
template SpanFunctionType drawSpan<0x58>;
template SpanFunctionType drawSpan<0x59>;
template SpanFunctionType drawSpan<0x5B>;
template SpanFunctionType drawSpan<0x5C>;
template SpanFunctionType drawSpan<0x5D>;
template SpanFunctionType drawSpan<0x5F>;
