// drawSpan for keys 0x70-0x7F, 16-bit frames: the depth test and blending.
#include "gs/pixel/draw_span_pipeline.h"

template SpanFunctionType drawSpan<0x70>;
template SpanFunctionType drawSpan<0x71>;
template SpanFunctionType drawSpan<0x73>;
template SpanFunctionType drawSpan<0x74>;
template SpanFunctionType drawSpan<0x75>;
template SpanFunctionType drawSpan<0x77>;
template SpanFunctionType drawSpan<0x78>;
template SpanFunctionType drawSpan<0x79>;
template SpanFunctionType drawSpan<0x7B>;
template SpanFunctionType drawSpan<0x7C>;
template SpanFunctionType drawSpan<0x7D>;
template SpanFunctionType drawSpan<0x7F>;
