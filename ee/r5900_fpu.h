#pragma once
// The R5900 FPU's arithmetic, written once for the interpreter and for
// generated code. The unit is single precision only and has no infinities or
// NaNs of its own: a result whose exponent field is all ones is stored as the
// largest finite value of its sign. Denormal results pass unchanged, and the
// host's rounding (to nearest) is what the console's results are compared
// against. Nothing here contracts a multiply and an add into one rounding.
#include <bit>
#include <cmath>

#include "common/types.h"

namespace fpu {

inline constexpr u32 kSignBit = 0x80000000;
inline constexpr u32 kExponentMask = 0x7F800000;
inline constexpr u32 kMaxFinite = 0x7F7FFFFF;  // 3.4028235e38
inline constexpr u32 kConditionBit = 1u << 23;  // fcr31: the compare result BC1 tests
inline constexpr u32 kFcr0 = 0x2E00;            // FCR0, implementation and revision
// The largest float below 2^31: from here on a conversion saturates.
inline constexpr float kIntSaturation = 2147483520.0f;
inline constexpr float kIntMin = -2147483648.0f;
inline constexpr u32 kIntMaxBits = 0x7FFFFFFF;
inline constexpr u32 kIntMinBits = 0x80000000;

inline u32 bits(float f) { return std::bit_cast<u32>(f); }
inline float fromBits(u32 b) { return std::bit_cast<float>(b); }

// Infinity or NaN becomes the largest finite value with the same sign bit.
inline float clamp(float f) {
  const u32 b = bits(f);
  return (b & kExponentMask) == kExponentMask ? fromBits((b & kSignBit) | kMaxFinite) : f;
}

inline float add(float a, float b) { return clamp(a + b); }
inline float sub(float a, float b) { return clamp(a - b); }
inline float mul(float a, float b) { return clamp(a * b); }

// Division by ±0 gives the largest finite value, positive when the sign
// bits agree (also for 0 / 0); a NaN divisor divides normally.
inline float div(float a, float b) {
  if (b == 0.0f) return fromBits(((bits(a) ^ bits(b)) & kSignBit) | kMaxFinite);
  return clamp(a / b);
}

inline float abs(float a) { return fromBits(bits(a) & ~kSignBit); }
inline float neg(float a) { return fromBits(bits(a) ^ kSignBit); }

// The square root of the magnitude; not clamped.
inline float sqrt(float a) { return std::sqrt(abs(a)); }
inline float rsqrt(float a, float b) { return clamp(a / std::sqrt(abs(b))); }

// acc ± a × b: the product is rounded on its own, only the sum is clamped.
inline float madd(float acc, float a, float b) {
  const float product = a * b;
  return clamp(acc + product);
}
inline float msub(float acc, float a, float b) {
  const float product = a * b;
  return clamp(acc - product);
}

// The larger or smaller operand by an ordered compare; a tie or a NaN keeps a.
inline float max(float a, float b) { return b > a ? b : a; }
inline float min(float a, float b) { return b < a ? b : a; }

// CVT.W: truncation toward zero, saturating; NaN gives the most negative value.
inline u32 toInt(float a) {
  if (a >= kIntSaturation) return kIntMaxBits;
  if (!(a > kIntMin)) return kIntMinBits;  // also NaN
  return static_cast<u32>(static_cast<s32>(a));
}

inline float fromInt(u32 bitsOfInt) { return static_cast<float>(static_cast<s32>(bitsOfInt)); }

// fcr31 with the condition bit set to `condition`, every other bit kept.
inline u32 withCondition(u32 fcr31, bool condition) {
  return condition ? fcr31 | kConditionBit : fcr31 & ~kConditionBit;
}

}  // namespace fpu
