// drawSpan for keys 0x40-0x4F, 16-bit frames: neither depth nor blending.
#include "gs/pixel/draw_span_pipeline.h"

// Compiles drawSpan with its default kernel, shadeBlock<K>, for the twelve keys 0x40 to 0x4F whose
// two low bits are not 2. Each asserts that prim->fb16 matches its key's kFrame16 bit.
template SpanFunctionType drawSpan<0x40>;
template SpanFunctionType drawSpan<0x41>;
template SpanFunctionType drawSpan<0x43>;
template SpanFunctionType drawSpan<0x44>;
template SpanFunctionType drawSpan<0x45>;
template SpanFunctionType drawSpan<0x47>;
template SpanFunctionType drawSpan<0x48>;
template SpanFunctionType drawSpan<0x49>;
template SpanFunctionType drawSpan<0x4B>;
template SpanFunctionType drawSpan<0x4C>;
template SpanFunctionType drawSpan<0x4D>;
template SpanFunctionType drawSpan<0x4F>;
