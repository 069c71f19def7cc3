#pragma once
// Micro programs round every float operation toward zero, as the vector
// units do; the rest of the program keeps the thread's rounding. The SSE
// control register is per thread, so a guard affects only the unit it runs.
#include <xmmintrin.h>

#include <cstdint>

// Sets the SSE rounding control to toward zero for its scope, leaving every
// other bit of the control register as it was, and restores the register on
// every way out.
class TowardZeroRounding {
public:
  TowardZeroRounding() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kRoundingTowardZero); }
  ~TowardZeroRounding() { _mm_setcsr(saved_); }
  TowardZeroRounding(const TowardZeroRounding&) = delete;
  TowardZeroRounding& operator=(const TowardZeroRounding&) = delete;

  static constexpr uint32_t kRoundingTowardZero = 0x6000;  // rounding-control field, both bits set

private:
  uint32_t saved_;
};
