#pragma once
// What the CPU rasteriser's set-up works with besides the primitive record:
// the rows of the band it draws and the values of one pixel.
#include <cmath>
#include <limits>

#include "common/types.h"

// The rows a set-up routine may draw, inclusive: one band of 16 rows of a
// batch, or every row for a serial draw.
struct BandRows {
  static constexpr int kBandHeight = 16;
  static constexpr int kRows = 2048;  // 128 bands cover y 0 to 2047
  int first;
  int last;

  static constexpr BandRows band(int index) { return {index * kBandHeight, index * kBandHeight + kBandHeight - 1}; }
  static constexpr BandRows all() { return {0, kRows - 1}; }
  constexpr bool contains(int y) const { return y >= first && y <= last; }
};

// The values a per-pixel function gets for one pixel besides x and the row.
struct PixelValues {
  u32 z = 0;
  int R = 0, G = 0, B = 0, A = 0;
  float S = 0, T = 0, Q = 0;
  int U = 0, V = 0;  // texels x 16
  u8 fog = 0;
};

// float -> integer conversions of interpolated values, toward zero, without
// leaving the target range: NaN gives 0, values past the ends give the ends.
inline int truncToInt(float v) {
  if (!(v > -2147483648.0f)) return v != v ? 0 : std::numeric_limits<int>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}
inline u32 truncToU32(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 4294967296.0f) return 0xFFFFFFFF;
  return static_cast<u32>(v);
}
