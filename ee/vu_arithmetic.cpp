// The upper arithmetic with the operation chosen at run time, for the
// generic evaluators and the COP2 macro operations, which write flags at once.
#include "ee/vu_ops.h"

namespace vuops {

namespace {

template <Op op>
u128 withFlags(const u128& a, const u128& b, const u128& acc, uint32_t dest, uint32_t* vi) {
  const __m128i result = compute<op>(floats(a), floats(b), floats(acc));
  if constexpr (setsFlags(op)) writeMac(vi, macOf(result, dest));
  return toU128(result);
}

}  // namespace

u128 arithmetic(int op, const u128& a, const u128& b, const u128& acc, uint32_t dest, uint32_t* vi) {
  switch (op) {
    case kAdd: return withFlags<kAdd>(a, b, acc, dest, vi);
    case kSub: return withFlags<kSub>(a, b, acc, dest, vi);
    case kMul: return withFlags<kMul>(a, b, acc, dest, vi);
    case kMadd: return withFlags<kMadd>(a, b, acc, dest, vi);
    case kMsub: return withFlags<kMsub>(a, b, acc, dest, vi);
    case kMax: return withFlags<kMax>(a, b, acc, dest, vi);
    case kMin: return withFlags<kMin>(a, b, acc, dest, vi);
  }
  return a;  // no operation has another number
}

}  // namespace vuops
