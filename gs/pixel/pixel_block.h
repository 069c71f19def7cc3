#pragma once
// The interpolated values of span pixels: one pixel's (SpanPixel), and those
// of a group of up to 8 adjacent pixels that the span function hands the
// 8-pixel kernel (PixelBlock), lane i being pixel x + i of the group.
#include "common/types.h"

// One pixel's values as the span carries them, unconverted: z in depth
// units, colour and fog on the 0..255 scale, U and V in texels x 16.
struct SpanPixel {
  double z;
  float R, G, B, A;
  float S, T, Q;
  float U, V;
  float fog;
};

// Each field an array of 8 lanes, aligned for whole-vector loads. A field the
// instance does not carry stays 0; lanes past a short group keep what the
// group before left there.
struct PixelBlock {
  static constexpr int kLanes = 8;

  alignas(32) double z[kLanes];
  alignas(32) float R[kLanes];
  alignas(32) float G[kLanes];
  alignas(32) float B[kLanes];
  alignas(32) float A[kLanes];
  alignas(32) float S[kLanes];
  alignas(32) float T[kLanes];
  alignas(32) float Q[kLanes];
  alignas(32) float U[kLanes];
  alignas(32) float V[kLanes];
  alignas(32) float fog[kLanes];

  SpanPixel lane(int i) const { return {z[i], R[i], G[i], B[i], A[i], S[i], T[i], Q[i], U[i], V[i], fog[i]}; }
};
