#pragma once
// Texel coordinates of a pixel: from S, T, Q (PixelKey FST clear) or from the
// 10.4 fixed-point U, V (FST set), as whole texels for the texel fetch. Any
// result is a valid coordinate: the wrap modes bring it into the texture.
#include "common/types.h"
#include "gs/pixel/truncate_to_int.h"

// The floor as i32: truncate, then subtract 1 (wrapping) when the integer is
// above the value. So NaN and 2^31 or more give -2147483648, and values below
// -2^31 give 2147483647 (the truncation's -2147483648, less 1).
inline s32 floorToInt(float f) {
  const s32 t = truncateToInt(f);
  return static_cast<float>(t) > f ? static_cast<s32>(static_cast<u32>(t) - 1) : t;
}

struct TexelCoords {
  s32 u;
  s32 v;
};

// q = 1 / Q (1 when Q is +-0), correctly rounded; then (S x q) x tw and
// (T x q) x th, each product rounded to single precision on its own. The
// reciprocal comes first: S = Q = 41 with tw 256 gives 255, where S / Q would
// give 256.
inline TexelCoords texelOfStq(float S, float T, float Q, s32 tw, s32 th) {
  const float q = Q == 0.0f ? 1.0f : 1.0f / Q;
  return {floorToInt((S * q) * static_cast<float>(tw)), floorToInt((T * q) * static_cast<float>(th))};
}

// Texels x 16 as the per-pixel function gets them: the floor of U / 16
// (-1 gives -1).
inline TexelCoords texelOfUv(s32 U, s32 V) { return {U >> 4, V >> 4}; }

// Texels x 16 interpolated in float, as the span paths carry them: truncated
// first, then shifted (-0.5 gives 0, -1 gives -1, -17 gives -2; NaN gives
// -134217728).
inline TexelCoords texelOfUv(float U, float V) { return {truncateToInt(U) >> 4, truncateToInt(V) >> 4}; }
