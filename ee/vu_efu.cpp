// The elementary-function unit (EFU) of a VU: the P results of ESADD ...
// EEXP in single precision, the sums in the hardware's order. The
// transcendental ones come from the C library, which may differ from the
// unit by an ulp or so; the others are exact under the current rounding.
#include <cmath>

#include "ee/vu_lower.h"
#include "ee/vu_lower_ops.h"

namespace {

namespace special = vu::lowerspecial;

// v.x^2 + v.y^2 + v.z^2, added y first as the unit does.
float squareSum(const u128& v) { return (v.f[1] * v.f[1] + v.f[0] * v.f[0]) + v.f[2] * v.f[2]; }

float value(const vu::LowerWord w, const u128& v) {
  const float s = v.f[w.fsf()];
  switch (w.index()) {
    case special::kEsadd: return squareSum(v);
    case special::kErsadd: return 1.0f / squareSum(v);
    case special::kEleng: return std::sqrt(squareSum(v));
    case special::kErleng: return 1.0f / std::sqrt(squareSum(v));
    case special::kEatanxy: return std::atan2(v.f[1], v.f[0]);
    case special::kEatanxz: return std::atan2(v.f[2], v.f[0]);
    case special::kEsum: return ((v.f[1] + v.f[0]) + v.f[2]) + v.f[3];
    case special::kEsqrt: return std::sqrt(std::fabs(s));
    case special::kErsqrt: return 1.0f / std::sqrt(std::fabs(s));
    case special::kErcpr: return 1.0f / s;
    case special::kEsin: return std::sin(s);
    case special::kEatan: return std::atan(s);
    case special::kEexp: return std::exp(-s);
  }
  return 0.0f;  // not an EFU word; the evaluator never asks
}

}  // namespace

namespace vulower {

uint32_t elementary(uint32_t lo, const u128& v) { return clampedBits(value(vu::LowerWord{lo}, v)); }

}  // namespace vulower
