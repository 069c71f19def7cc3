#pragma once
// The basis of the IPU's inverse DCT: C[u][x] = cos((2x + 1)u * pi / 16)
// times 1/(2 sqrt 2) for u = 0 and 1/2 otherwise, the product (2x + 1)u
// taken as an integer, converted to double, times pi, times 0.0625. The
// values are written out as literals so that no C runtime's cos can change
// a decoded sample.
#include <array>

namespace mpeg {

// Row u holds the basis function of frequency u at x = 0 to 7.
inline constexpr std::array<double, 64> kIdctBasis = {
    0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2,
    0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2, 0x1.6a09e667f3bccp-2,
    0x1.f6297cff75cbp-2, 0x1.a9b66290ea1a3p-2, 0x1.1c73b39ae68c9p-2, 0x1.8f8b83c69a60dp-4,
    -0x1.8f8b83c69a608p-4, -0x1.1c73b39ae68c6p-2, -0x1.a9b66290ea1a4p-2, -0x1.f6297cff75cbp-2,
    0x1.d906bcf328d46p-2, 0x1.87de2a6aea964p-3, -0x1.87de2a6aea962p-3, -0x1.d906bcf328d46p-2,
    -0x1.d906bcf328d47p-2, -0x1.87de2a6aea96dp-3, 0x1.87de2a6aea967p-3, 0x1.d906bcf328d44p-2,
    0x1.a9b66290ea1a3p-2, -0x1.8f8b83c69a608p-4, -0x1.f6297cff75cbp-2, -0x1.1c73b39ae68c8p-2,
    0x1.1c73b39ae68c5p-2, 0x1.f6297cff75cbp-2, 0x1.8f8b83c69a61dp-4, -0x1.a9b66290ea1a2p-2,
    0x1.6a09e667f3bcdp-2, -0x1.6a09e667f3bccp-2, -0x1.6a09e667f3bcep-2, 0x1.6a09e667f3bcbp-2,
    0x1.6a09e667f3bcep-2, -0x1.6a09e667f3bc5p-2, -0x1.6a09e667f3bc9p-2, 0x1.6a09e667f3bc4p-2,
    0x1.1c73b39ae68c9p-2, -0x1.f6297cff75cbp-2, 0x1.8f8b83c69a60cp-4, 0x1.a9b66290ea1a5p-2,
    -0x1.a9b66290ea1a2p-2, -0x1.8f8b83c69a602p-4, 0x1.f6297cff75cb2p-2, -0x1.1c73b39ae68c2p-2,
    0x1.87de2a6aea964p-3, -0x1.d906bcf328d47p-2, 0x1.d906bcf328d44p-2, -0x1.87de2a6aea965p-3,
    -0x1.87de2a6aea971p-3, 0x1.d906bcf328d46p-2, -0x1.d906bcf328d43p-2, 0x1.87de2a6aea95fp-3,
    0x1.8f8b83c69a60dp-4, -0x1.1c73b39ae68c8p-2, 0x1.a9b66290ea1a5p-2, -0x1.f6297cff75cb2p-2,
    0x1.f6297cff75cbp-2, -0x1.a9b66290ea1a1p-2, 0x1.1c73b39ae68c2p-2, -0x1.8f8b83c69a616p-4,
};

}  // namespace mpeg
