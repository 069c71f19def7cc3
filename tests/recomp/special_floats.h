#pragma once
// Float bit patterns the recompiler's differential tests give registers and
// lanes often: signed zeros, infinities, NaNs of either sign, denormals, the
// largest finite values, the saturation edges of the conversions
// (2147483520.0, -2147483648.0), 1.0, -1.5, a value whose sums and products
// overflow (1.7e38) and the smallest normal, whose products underflow.
#include <array>
#include <cstdint>

inline constexpr std::array<uint32_t, 16> kSpecialFloats = {
    0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x00000001, 0x807FFFFF,
    0x7F7FFFFF, 0xFF7FFFFF, 0x4EFFFFFF, 0xCF000000, 0x3F800000, 0xBFC00000, 0x7F000000, 0x00800000,
};
