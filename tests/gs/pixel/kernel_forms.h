#pragma once
// Each key's pipeline in the forms the kernel's tests compare: the span
// function with its kernel, the same with every group declined (the
// scalar reference), the kernel itself, and the scalar pipeline of one span
// pixel.
#include <array>
#include <span>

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

// The 32 textured keys: S, T, Q and U, V texturing with each of those.
inline constexpr auto kTexturedForms =
    formsOf<0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x11, 0x13, 0x15, 0x17, 0x19, 0x1B, 0x1D, 0x1F, 0x21,
            0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2F, 0x31, 0x33, 0x35, 0x37, 0x39, 0x3B, 0x3D, 0x3F>();

// Their 16-bit frame forms.
inline constexpr auto kTexturedForms16 =
    formsOf<0x41, 0x43, 0x45, 0x47, 0x49, 0x4B, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5D, 0x5F, 0x61,
            0x63, 0x65, 0x67, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x77, 0x79, 0x7B, 0x7D, 0x7F>();

// The keys' forms by frame width, untextured first.
using FormTable = std::span<const KernelForms>;
inline constexpr FormTable kForms32[] = {kUntexturedForms, kTexturedForms};
inline constexpr FormTable kForms16[] = {kUntexturedForms16, kTexturedForms16};

// The 48 keys of 32-bit frames.
inline constexpr std::size_t kKeyCount = kUntexturedForms.size() + kTexturedForms.size();

// Form n of the 48 keys, the untextured ones first (n counts round).
inline const KernelForms& formsNumber(std::size_t n) {
  n %= kKeyCount;
  return n < kUntexturedForms.size() ? kUntexturedForms[n] : kTexturedForms[n - kUntexturedForms.size()];
}

// The forms of any of the 96 keys.
inline const KernelForms& formsOfKey(PixelKey key) {
  for (FormTable forms : {kForms32[0], kForms32[1], kForms16[0], kForms16[1]}) {
    for (const KernelForms& f : forms) {
      if (f.key == key) return f;
    }
  }
  std::abort();
}

}  // namespace testing_support
