#pragma once
// Builds the forms of kernel_forms.h: every form of a key but the program's
// span function instantiates its stages, so each table is compiled once, in
// its own unit.
#include "gs/pixel/forms/program_spans.h"
#include "gs/pixel/kernel_forms.h"

namespace testing_support {

template <PixelKey K>
void scalarSpanPixel(Gs* gs, const GsPrimitive& prim, const RowAddress& row, int x, const SpanPixel& pixel,
                     const GsVertex& flat) {
  span_detail::shadeSpanPixel<K>(gs, prim, row, x, pixel, flat);
}

template <PixelKey... K>
constexpr std::array<KernelForms, sizeof...(K)> formsOf() {
  return {KernelForms{K, &drawSpan<K>, kScalarSpan<K>, &shadeBlock<K>, &scalarSpanPixel<K>}...};
}

}  // namespace testing_support
