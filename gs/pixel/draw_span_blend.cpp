// drawSpan for the untextured keys 0x20-0x3F: blending.
#include "gs/pixel/draw_span_pipeline.h"

template SpanFunctionType drawSpan<0x20>;
template SpanFunctionType drawSpan<0x24>;
template SpanFunctionType drawSpan<0x28>;
template SpanFunctionType drawSpan<0x2C>;
template SpanFunctionType drawSpan<0x30>;
template SpanFunctionType drawSpan<0x34>;
template SpanFunctionType drawSpan<0x38>;
template SpanFunctionType drawSpan<0x3C>;
