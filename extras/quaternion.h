#pragma once
// Quaternions as the game stores them, (x, y, z, w), in single precision.
// Each component is computed term by term from left to right as written:
// the game's float results depend on that order.
#include "common/types.h"

// Four floats: a rotation, or a bone's position with its w.
struct Quat {
  float x = 0, y = 0, z = 0, w = 0;
};

// The Hamilton product a * b.
constexpr Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,  //
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,  //
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,  //
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

constexpr Quat conj(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Equal in all four floats as the FPU compares them: a NaN differs from
// everything, -0 equals +0.
constexpr bool sameFloats(const Quat& a, const Quat& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
