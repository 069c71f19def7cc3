#pragma once
// The multimedia instructions that use HI and LO as 128-bit registers: the
// parallel multiplies and the moves between HI/LO and the general registers.
// (The lane-1 forms MULT1, DIV1, MADD1 and MADD are the multiply and divide
// cores Cpu::mult and Cpu::div.) Each returns the value rd receives.
#include "ee/cpu_state.h"
#include "ee/r5900_mmi.h"

namespace mmi {

// PMULTH: the eight signed halfword products p0-p7 (32 bits each) go to
// LO = {p0, p1, p4, p5}, HI = {p2, p3, p6, p7} and rd = {p0, p2, p4, p6}.
inline __m128i pmulth(CpuState& s, __m128i rs, __m128i rt) {
  const __m128i low = _mm_mullo_epi16(rs, rt);
  const __m128i high = _mm_mulhi_epi16(rs, rt);
  const __m128i p0123 = _mm_unpacklo_epi16(low, high);
  const __m128i p4567 = _mm_unpackhi_epi16(low, high);
  store(s.lo, _mm_unpacklo_epi64(p0123, p4567));
  store(s.hi, _mm_unpackhi_epi64(p0123, p4567));
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(p0123), _mm_castsi128_ps(p4567), _MM_SHUFFLE(2, 0, 2, 0)));
}

// PMULTW, PMULTUW: words 0 and 2 multiplied into two 64-bit products, which
// rd receives whole; LO and HI get their low and high words, sign-extended
// into lanes 0 and 1.
inline __m128i productsToHiLo(CpuState& s, __m128i products) {
  store(s.lo, sextEvenWords(products));
  store(s.hi, sextEvenWords(_mm_srli_epi64(products, 32)));
  return products;
}
inline __m128i pmultw(CpuState& s, __m128i rs, __m128i rt) { return productsToHiLo(s, _mm_mul_epi32(rs, rt)); }
inline __m128i pmultuw(CpuState& s, __m128i rs, __m128i rt) { return productsToHiLo(s, _mm_mul_epu32(rs, rt)); }

// Whole-register moves.
inline __m128i pmfhi(const CpuState& s) { return load(s.hi); }
inline __m128i pmflo(const CpuState& s) { return load(s.lo); }
inline void pmthi(CpuState& s, __m128i rs) { store(s.hi, rs); }
inline void pmtlo(CpuState& s, __m128i rs) { store(s.lo, rs); }

// PMFHL.LW: rd = {LO.w0, HI.w0, LO.w2, HI.w2}; PMFHL.UW: rd = {LO.w1, HI.w1,
// LO.w3, HI.w3}. The blend takes halfwords 2-3 and 6-7 (words 1 and 3) from
// its second operand.
constexpr int kOddWords = 0xCC;
constexpr int kEvenWords = 0x33;
inline __m128i pmfhlLw(const CpuState& s) {
  return _mm_blend_epi16(load(s.lo), _mm_slli_epi64(load(s.hi), 32), kOddWords);
}
inline __m128i pmfhlUw(const CpuState& s) {
  return _mm_blend_epi16(_mm_srli_epi64(load(s.lo), 32), load(s.hi), kOddWords);
}

// PMTHL.LW: the reverse of PMFHL.LW; words 1 and 3 of HI and LO keep their values.
inline void pmthlLw(CpuState& s, __m128i rs) {
  store(s.lo, _mm_blend_epi16(load(s.lo), rs, kEvenWords));
  store(s.hi, _mm_blend_epi16(load(s.hi), _mm_srli_epi64(rs, 32), kEvenWords));
}

}  // namespace mmi
