// drawSpan for the untextured keys 0x00-0x1F: no blending.
#include "gs/pixel/draw_span_pipeline.h"

template SpanFunctionType drawSpan<0x00>;
template SpanFunctionType drawSpan<0x04>;
template SpanFunctionType drawSpan<0x08>;
template SpanFunctionType drawSpan<0x0C>;
template SpanFunctionType drawSpan<0x10>;
template SpanFunctionType drawSpan<0x14>;
template SpanFunctionType drawSpan<0x18>;
template SpanFunctionType drawSpan<0x1C>;
