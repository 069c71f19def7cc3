#pragma once
// The VU operations that the interpreter, compiled VU blocks and the COP2
// macro instructions share: register indexes, the lane masks of the dest
// field, the tags of the upper arithmetic templates and their definitions.
// Every recompiled-code library instantiates the templates from this header.
#include <array>

#include "common/types.h"
#include "ee/vu.h"

inline constexpr int kVuI = 21;  // vi index of the I register
inline constexpr int kVuQ = 22;  // vi index of the Q register

namespace vuops {

// The upper arithmetic operations, numbered as the shared arithmetic kernel
// takes them.
enum Op : int { kAdd = 0, kSub = 1, kMul = 2, kMadd = 3, kMsub = 4, kMax = 5, kMin = 6 };

// Where the second operand comes from: one lane of vf[ft] in every lane, Q,
// I, or vf[ft] itself.
enum Source : int { kBc = 0, kQ = 1, kI = 2, kFt = 3 };

// Lane masks by the 4-bit dest field: lane k (0 = x) is all ones when bit
// 3 - k of the field is set.
consteval std::array<u128, 16> makeDestMasks() {
  std::array<u128, 16> masks{};
  for (u32 dest = 0; dest < masks.size(); ++dest) {
    u128 mask{};
    for (u32 lane = 0; lane < 4; ++lane) {
      const u64 ones = (dest >> (3 - lane)) & 1 ? 0xFFFFFFFFu : 0;
      mask.ud[lane / 2] |= ones << (32 * (lane % 2));
    }
    masks[dest] = mask;
  }
  return masks;
}
inline constexpr std::array<u128, 16> kDestMask = makeDestMasks();

}  // namespace vuops

// Until the vector arithmetic has its fast forms, every instance evaluates
// its word through the generic evaluator, which knows every upper operation.
template <vuops::Op op, vuops::Source source, bool toAcc>
void VuMicro::upperArith(VuMicro& m, const Pair& p) {
  upperGeneric(m, p);
}

template <vuops::Op op, vuops::Source source, bool toAcc>
uint32_t VuMicro::upperArithMac(VuMicro& m, const Pair& p) {
  return upperGenericMac(m, p);
}

template <int fractionBits>
void VuMicro::upperItof(VuMicro& m, const Pair& p) {
  upperGeneric(m, p);
}

template <int fractionBits>
void VuMicro::upperFtoi(VuMicro& m, const Pair& p) {
  upperGeneric(m, p);
}
