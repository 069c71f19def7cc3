#pragma once
// The Direct3D 11 output merger's blender as its published rules state it,
// for one pixel of a render target: the program's outputs and the stored
// destination clamped to the target format's range, factors including the
// dual-source ones (the alpha of the second output), the five operations, the
// result clamped to the range and stored in the format (SNORM16 rounded to the
// nearest 1/32767, FLOAT16 to 11 significant bits). Channels outside the write
// mask keep the destination.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gpu_device.h"

namespace testing_support {

enum class BlendTarget { kSnorm16, kFloat16 };
using Rgba = std::array<double, 4>;

inline double storeIn(BlendTarget target, double x) {
  constexpr double kSnormSteps = 32767;
  constexpr double kHalfMax = 65504;
  constexpr int kHalfSignificantBits = 11;
  constexpr int kHalfSmallestExponent = -13;  // 2^-14 as frexp writes it
  if (target == BlendTarget::kSnorm16) return std::nearbyint(std::clamp(x, -1.0, 1.0) * kSnormSteps) / kSnormSteps;
  x = std::clamp(x, -kHalfMax, kHalfMax);
  if (x == 0) return 0;
  int exponent = 0;
  std::frexp(x, &exponent);
  const double step = std::ldexp(1.0, std::max(exponent, kHalfSmallestExponent) - kHalfSignificantBits);
  return std::nearbyint(x / step) * step;
}

inline double clampTo(BlendTarget target, double x) {
  return target == BlendTarget::kSnorm16 ? std::clamp(x, -1.0, 1.0) : x;
}

inline double blendFactor(GpuBlendFactor factor, const Rgba& source, double source1Alpha) {
  switch (factor) {
    case GpuBlendFactor::kZero: return 0;
    case GpuBlendFactor::kOne: return 1;
    case GpuBlendFactor::kSourceAlpha: return source[3];
    case GpuBlendFactor::kInverseSourceAlpha: return 1 - source[3];
    case GpuBlendFactor::kSource1Alpha: return source1Alpha;
    case GpuBlendFactor::kInverseSource1Alpha: return 1 - source1Alpha;
  }
  return 0;
}

inline double blendOp(GpuBlendOp op, double s, double d, double sourceTerm, double destinationTerm) {
  switch (op) {
    case GpuBlendOp::kAdd: return sourceTerm + destinationTerm;
    case GpuBlendOp::kSubtract: return sourceTerm - destinationTerm;
    case GpuBlendOp::kReverseSubtract: return destinationTerm - sourceTerm;
    case GpuBlendOp::kMax: return std::max(s, d);  // the factors are not applied
  }
  return 0;
}

// The stored pixel after one sample with outputs source (SV_Target0) and
// source1Alpha (SV_Target1's alpha) over destination.
inline Rgba blendPixel(const GpuBlendDesc& desc, BlendTarget target, Rgba source, double source1Alpha,
                       const Rgba& destination) {
  for (double& c : source) c = clampTo(target, c);
  source1Alpha = clampTo(target, source1Alpha);
  Rgba out = destination;
  for (int i = 0; i < 4; ++i) {
    if (!(desc.writeMask & (1u << i))) continue;
    const bool alpha = i == 3;
    const double s = source[i], d = clampTo(target, destination[i]);
    double v = s;
    if (desc.enable) {
      const double sf = blendFactor(alpha ? desc.sourceAlpha : desc.sourceColour, source, source1Alpha);
      const double df = blendFactor(alpha ? desc.destinationAlpha : desc.destinationColour, source, source1Alpha);
      v = blendOp(alpha ? desc.alphaOp : desc.colourOp, s, d, s * sf, d * df);
    }
    out[i] = storeIn(target, clampTo(target, v));
  }
  return out;
}

}  // namespace testing_support
