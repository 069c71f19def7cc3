#pragma once
// The VU operations that the interpreter, compiled VU blocks and the COP2
// macro instructions share: register indexes, the lane masks of the dest
// field, the tags of the upper arithmetic templates and their definitions.
// Every recompiled-code library instantiates the templates from this header.
//
// Upper results follow one store rule: a lane that is exactly +-infinity is
// stored as the largest finite float of its sign (NaNs pass unchanged), only
// the lanes the dest field selects are written, and vf0 never. The MAC value
// of a result has the sign flag of lane k (0 = x) in bit 7 - k and its zero
// flag in bit 3 - k, both taken from the stored (clamped) lanes.
#include <immintrin.h>

#include <array>
#include <cstdint>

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

inline constexpr int kViStatus = 16;
inline constexpr int kViMac = 17;

// Status bits the MAC flags drive: zero (any zero flag) and sign (any sign
// flag); bits 2 and 3 (underflow, overflow) are never raised by an upper
// operation. Bits 0-3 accumulate into their sticky copies 6 bits higher.
inline constexpr uint32_t kStatusZero = 1u << 0;
inline constexpr uint32_t kStatusSign = 1u << 1;
inline constexpr uint32_t kStatusMacBits = 0xF;
inline constexpr int kStickyShift = 6;
inline constexpr uint32_t kMacZeroBits = 0x0F;
inline constexpr uint32_t kMacSignBits = 0xF0;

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

// Applies a MAC value to the flag registers: vi[17] takes it; status bit 0
// becomes "some zero flag", bit 1 "some sign flag", bits 2 and 3 clear, the
// bits above stay; then bits 0-3 are or-ed into the sticky bits 6-9.
inline void writeMac(uint32_t* vi, uint32_t mac) {
  vi[kViMac] = mac;
  uint32_t status = vi[kViStatus] & ~kStatusMacBits;
  if (mac & kMacZeroBits) status |= kStatusZero;
  if (mac & kMacSignBits) status |= kStatusSign;
  vi[kViStatus] = status | (status & kStatusMacBits) << kStickyShift;
}


// Lanes as host vectors; u128 is 16-byte aligned.
inline __m128 floats(const u128& v) { return _mm_load_ps(v.f); }
inline __m128i words(const u128& v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(&v)); }
inline u128 toU128(__m128 v) {
  u128 out;
  _mm_store_ps(out.f, v);
  return out;
}
inline u128 toU128(__m128i v) {
  u128 out;
  _mm_store_si128(reinterpret_cast<__m128i*>(&out), v);
  return out;
}

// +-infinity becomes +-0x7F7FFFFF: one below the infinity's bits, so the
// all-ones compare mask (-1) is simply added.
inline __m128i clampInfinities(__m128i v) {
  const __m128i magnitude = _mm_and_si128(v, _mm_set1_epi32(0x7FFFFFFF));
  return _mm_add_epi32(v, _mm_cmpeq_epi32(magnitude, _mm_set1_epi32(0x7F800000)));
}

// The four lanes' compare bits (x in bit 0) turned to dest order (x in bit 3).
inline constexpr std::array<uint8_t, 16> kLaneToDest = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                                                        0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

// The MAC value of a stored result: its sign and zero flags in the dest lanes.
inline uint32_t macOf(__m128i result, uint32_t dest) {
  const __m128 r = _mm_castsi128_ps(result);
  const __m128 zero = _mm_setzero_ps();
  const uint32_t sign = kLaneToDest[_mm_movemask_ps(_mm_cmplt_ps(r, zero))];
  const uint32_t isZero = kLaneToDest[_mm_movemask_ps(_mm_cmpeq_ps(r, zero))];
  return (sign << 4 | isZero) & ((dest & 15) * 0x11);
}

// Writes the dest lanes of a result into a register.
inline void storeLanes(u128& to, __m128i result, uint32_t dest) {
  const __m128i mask = words(kDestMask[dest & 15]);
  const __m128i kept = _mm_andnot_si128(mask, words(to));
  _mm_store_si128(reinterpret_cast<__m128i*>(&to), _mm_or_si128(kept, _mm_and_si128(result, mask)));
}

// One float's bits in all four lanes.
inline __m128 broadcast(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))); }

// The second operand in all four lanes.
template <Source source>
inline __m128 operand(const VuRegs& r, uint32_t ft, uint32_t bc) {
  if constexpr (source == kBc) return broadcast(r.vf[ft].uw[bc & 3]);
  if constexpr (source == kQ) return broadcast(r.vi[kVuQ]);
  if constexpr (source == kI) return broadcast(r.vi[kVuI]);
  if constexpr (source == kFt) return floats(r.vf[ft]);
}

// One operation on all four lanes, clamped. The operand order is the
// hardware's: it decides which NaN a lane keeps, and MAX and MINI keep `a`
// when either side is a NaN or both are zeros. A multiply-add rounds the
// product, then the sum.
template <Op op>
inline __m128i compute(__m128 a, __m128 b, __m128 acc) {
  __m128 r;
  if constexpr (op == kAdd) r = _mm_add_ps(a, b);
  if constexpr (op == kSub) r = _mm_sub_ps(a, b);
  if constexpr (op == kMul) r = _mm_mul_ps(b, a);
  if constexpr (op == kMadd) r = _mm_add_ps(acc, _mm_mul_ps(b, a));
  if constexpr (op == kMsub) r = _mm_sub_ps(acc, _mm_mul_ps(a, b));
  if constexpr (op == kMax) r = _mm_max_ps(b, a);  // b > a ? b : a
  if constexpr (op == kMin) r = _mm_min_ps(b, a);  // b < a ? b : a
  return clampInfinities(_mm_castps_si128(r));
}

inline constexpr bool setsFlags(Op op) { return op != kMax && op != kMin; }

// The arithmetic kernel of the generic evaluators and of the COP2 macro
// operations: operation `op` on all four lanes, with acc as the accumulator
// of the multiply-adds; returns the clamped result, which the caller
// stores. For every operation but max and mini the MAC value of the dest
// lanes goes to vi[17] and vi[16] at once.
template <Op op>
inline u128 arithmeticAtOnce(const u128& a, const u128& b, const u128& acc, uint32_t dest, uint32_t* vi) {
  const __m128i result = compute<op>(floats(a), floats(b), floats(acc));
  if constexpr (setsFlags(op)) writeMac(vi, macOf(result, dest));
  return toU128(result);
}

// The same with the operation as a number (an Op: 0 add ... 6 mini).
VELMIRE_EXPORT u128 arithmetic(int op, const u128& a, const u128& b, const u128& acc, uint32_t dest, uint32_t* vi);

// Powers of two of the fixed-point conversions, exact in single precision.
template <int fractionBits>
inline constexpr float kFixedScale = static_cast<float>(1u << fractionBits);

// ITOF: int32 lanes converted to float (rounded by the current mode) and
// scaled by 2^-fractionBits.
template <int fractionBits>
inline __m128i intToFloat(const u128& v) {
  const __m128 converted = _mm_cvtepi32_ps(words(v));
  return _mm_castps_si128(_mm_mul_ps(converted, _mm_set1_ps(1.0f / kFixedScale<fractionBits>)));
}

// Float to int32 with saturation: 0x7FFFFFFF at or above 2^31; below -2^31
// and NaN give 0x80000000. The truncating conversion yields 0x80000000 for
// every lane out of range, so the lanes at or above 2^31 are flipped to
// 0x7FFFFFFF by their all-ones compare mask.
inline __m128i saturatingTruncate(__m128 v) {
  const __m128i high = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f)));
  return _mm_xor_si128(_mm_cvttps_epi32(v), high);
}

// FTOI: lanes scaled by 2^fractionBits in single precision, truncated
// toward zero with saturation.
template <int fractionBits>
inline __m128i floatToInt(const u128& v) {
  return saturatingTruncate(_mm_mul_ps(floats(v), _mm_set1_ps(kFixedScale<fractionBits>)));
}

// An upper arithmetic operation on the pair's registers: computed, clamped
// and stored into vf[fd] (never vf0) or the accumulator under dest; returns
// the stored result for its flags.
template <Op op, Source source, bool toAcc>
inline __m128i arithmeticPair(const VuRegs& r, const VuMicro::Pair& p) {
  static_assert(!toAcc || setsFlags(op), "MAX and MINI have no accumulator forms");
  const __m128i result = compute<op>(floats(r.vf[p.fs]), operand<source>(r, p.ft, p.bc), floats(*r.acc));
  if constexpr (toAcc) {
    storeLanes(*r.acc, result, p.dest);
  } else if (p.fd != 0) {
    storeLanes(r.vf[p.fd], result, p.dest);
  }
  return result;
}

}  // namespace vuops

// Always inlined where it is called by name, as compiled blocks do: their
// constant pair records then fold the registers, the lanes and the flag test
// into the code. The interpreter calls its out-of-line copy through the
// decoded pair.
template <vuops::Op op, vuops::Source source, bool toAcc>
[[gnu::always_inline]] inline void VuMicro::upperArith(VuMicro& m, const Pair& p) {
  const __m128i result = vuops::arithmeticPair<op, source, toAcc>(m.r_, p);
  // Without readers of these flags the MAC value is never formed.
  if constexpr (vuops::setsFlags(op)) {
    if (p.flags) m.delayFlags(vuops::macOf(result, p.dest));
  }
}

template <vuops::Op op, vuops::Source source, bool toAcc>
[[gnu::always_inline]] inline uint32_t VuMicro::upperArithMac(VuMicro& m, const Pair& p) {
  const __m128i result = vuops::arithmeticPair<op, source, toAcc>(m.r_, p);
  if constexpr (vuops::setsFlags(op)) return vuops::macOf(result, p.dest);
  return 0;
}

// ft = fs as int32 lanes converted to float (rounded by the current mode)
// and scaled by 2^-fractionBits; no clamp, no flags.
template <int fractionBits>
void VuMicro::upperItof(VuMicro& m, const Pair& p) {
  if (p.ft == 0) return;
  vuops::storeLanes(m.r_.vf[p.ft], vuops::intToFloat<fractionBits>(m.r_.vf[p.fs]), p.dest);
}

// ft = fs scaled by 2^fractionBits in single precision, truncated toward
// zero with saturation; no flags.
template <int fractionBits>
void VuMicro::upperFtoi(VuMicro& m, const Pair& p) {
  if (p.ft == 0) return;
  vuops::storeLanes(m.r_.vf[p.ft], vuops::floatToInt<fractionBits>(m.r_.vf[p.fs]), p.dest);
}

// The lower operations compiled blocks write out in place.
#include "ee/vu_lower_ops.h"
