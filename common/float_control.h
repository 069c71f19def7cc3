#pragma once
// The processor's SSE and AVX control (MXCSR) for threads whose arithmetic
// must be the console's: round to nearest, denormals kept (no flush-to-zero,
// no denormals-are-zero), every exception masked. A thread inherits its
// creator's setting, which a host library may have changed.
#include <immintrin.h>

#include "common/types.h"

inline constexpr u32 kDefaultFloatControl = 0x1F80;

inline void useDefaultFloatControl() { _mm_setcsr(kDefaultFloatControl); }
