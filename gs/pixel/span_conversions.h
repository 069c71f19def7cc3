#pragma once
// The conversions of a span's interpolated values into the pipeline's
// integers, the same in every span form: the constant fill, the scalar paths
// and the 8-lane kernel. None is a C++ cast of a float out of its target's
// range.
#include "common/types.h"
#include "gs/pixel/source_colour.h"
#include "gs/pixel/truncate_to_int.h"

// The largest depth a span carries: 2^32 - 256, the largest float below 2^32.
inline constexpr double kSpanDepthLimit = 4294967040.0;
inline constexpr float kFogLimit = 255.0f;

// A colour channel: trunc(v + 0.5f), clamped to 0..255. The sum is a float
// of its own (0.49 gives 0, 255.6 gives 255); NaN, infinities and sums past
// the s32 range convert to -2147483648 and clamp to 0.
constexpr s32 colourChannel(float v) {
  const s32 t = truncateToInt(v + 0.5f);
  return t < 0 ? 0 : t > 255 ? 255 : t;
}

constexpr SourceColour interpolatedColour(float R, float G, float B, float A) {
  return {colourChannel(R), colourChannel(G), colourChannel(B), colourChannel(A)};
}

// The depth value: z clamped to 0 .. 2^32 - 256, then truncated (rounded
// down, as it is not negative); NaN gives 0. The format's zmax applies later.
constexpr u32 spanDepth(double z) {
  if (!(z > 0.0)) return 0;
  return static_cast<u32>(z < kSpanDepthLimit ? z : kSpanDepthLimit);
}

// The fog coefficient: fog clamped to 0 .. 255, then truncated, with no 0.5
// added; NaN gives 0.
constexpr s32 fogFactor(float fog) {
  if (!(fog > 0.0f)) return 0;
  return static_cast<s32>(fog < kFogLimit ? fog : kFogLimit);
}
