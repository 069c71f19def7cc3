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

// Each field an array of 8 lanes. A field the instance does not carry stays
// 0; lanes past a short group keep what the group before left there. No
// 32-byte alignment is asked for: the block lives on the stack, and the
// Windows compiler does not realign a 64-bit Windows stack (16 bytes) for
// more; unaligned vector loads of an aligned block cost nothing more.
struct PixelBlock {
  static constexpr int kLanes = 8;

  double z[kLanes];
  float R[kLanes];
  float G[kLanes];
  float B[kLanes];
  float A[kLanes];
  float S[kLanes];
  float T[kLanes];
  float Q[kLanes];
  float U[kLanes];
  float V[kLanes];
  float fog[kLanes];

  SpanPixel lane(int i) const { return {z[i], R[i], G[i], B[i], A[i], S[i], T[i], Q[i], U[i], V[i], fog[i]}; }
};
