// drawSpan for keys 0x60-0x6F, 16-bit frames: blending, no depth test.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x60 to 0x6F whose
// two low bits are not 2. Each asserts that prim->fb16 matches its key's kFrame16 bit.
template SpanFunctionType drawSpan<0x60>;
template SpanFunctionType drawSpan<0x61>;
template SpanFunctionType drawSpan<0x63>;
template SpanFunctionType drawSpan<0x64>;
template SpanFunctionType drawSpan<0x65>;
template SpanFunctionType drawSpan<0x67>;
template SpanFunctionType drawSpan<0x68>;
template SpanFunctionType drawSpan<0x69>;
template SpanFunctionType drawSpan<0x6B>;
template SpanFunctionType drawSpan<0x6C>;
template SpanFunctionType drawSpan<0x6D>;
template SpanFunctionType drawSpan<0x6F>;
