#pragma once
// Each untextured key's pipeline in the forms the kernel's tests compare: the
// span function with its kernel, the same with every group declined (the
// scalar reference), the kernel itself, and the scalar pipeline of one span
// pixel.
#include <array>

#include "gs/pixel/draw_span_pipeline.h"
#include "span_kit.h"

namespace testing_support {

using ScalarPixelFunction = void (*)(Gs* gs, const GsPrimitive& prim, const RowAddress& row, int x,
                                     const SpanPixel& pixel, const GsVertex& flat);

struct KernelForms {
  PixelKey key;
  SpanFunction kernelSpan;
  SpanFunction scalarSpan;
  ShadeBlockFunction kernel;
  ScalarPixelFunction scalarPixel;
};

template <PixelKey K>
void scalarSpanPixel(Gs* gs, const GsPrimitive& prim, const RowAddress& row, int x, const SpanPixel& pixel,
                     const GsVertex& flat) {
  span_detail::shadeSpanPixel<K>(gs, prim, row, x, pixel, flat);
}

template <PixelKey... K>
constexpr std::array<KernelForms, sizeof...(K)> formsOf() {
  return {KernelForms{K, &drawSpan<K>, kScalarSpan<K>, &shadeBlock<K>, &scalarSpanPixel<K>}...};
}

// The 16 keys without a texture: fog, alpha test, depth and blend in every combination.
inline constexpr auto kUntexturedForms =
    formsOf<0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C>();
// Their 16-bit frame forms.
inline constexpr auto kUntexturedForms16 =
    formsOf<0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C, 0x70, 0x74, 0x78, 0x7C>();

// The forms of one of those keys.
inline const KernelForms& formsOfKey(PixelKey key) {
  for (const auto* forms : {&kUntexturedForms, &kUntexturedForms16}) {
    for (const KernelForms& f : *forms) {
      if (f.key == key) return f;
    }
  }
  std::abort();
}

}  // namespace testing_support
