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

// The 16 keys without a texture: fog, alpha test, depth and blend in every
// combination; the 32 textured keys: S, T, Q and U, V texturing with each of
// those; and the 16-bit frame forms of both. Built once, in forms/ (a library):
// each table instantiates every stage of its keys, which takes long.
using UntexturedForms = std::array<KernelForms, 16>;
using TexturedForms = std::array<KernelForms, 32>;
extern const UntexturedForms kUntexturedForms;
extern const UntexturedForms kUntexturedForms16;
extern const TexturedForms kTexturedForms;
extern const TexturedForms kTexturedForms16;

// The keys' forms by frame width, untextured first.
using FormTable = std::span<const KernelForms>;
inline const FormTable kForms32[] = {kUntexturedForms, kTexturedForms};
inline const FormTable kForms16[] = {kUntexturedForms16, kTexturedForms16};

// The 48 keys of 32-bit frames.
inline constexpr std::size_t kKeyCount = std::tuple_size_v<UntexturedForms> + std::tuple_size_v<TexturedForms>;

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
