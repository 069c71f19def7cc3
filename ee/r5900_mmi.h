#pragma once
// The R5900 multimedia instructions as lane operations on host 128-bit
// vectors: one named function per instruction, which the interpreter and the
// generated code both call. This file holds the element-wise arithmetic,
// compares, logic, shifts and the leading-bit count; r5900_mmi_shuffle.h the
// lane reorderings and QFSRV; r5900_mmi_hilo.h the HI/LO operations.
// Operands are named after the instruction's fields: rs and rt in, the result
// is rd. Lanes are numbered from the least significant end (w0-w3, h0-h7,
// b0-b15), as on the host.
#include <immintrin.h>

#include <bit>

#include "common/types.h"

namespace mmi {

inline __m128i load(const u128& q) { return _mm_load_si128(reinterpret_cast<const __m128i*>(&q)); }
inline void store(u128& q, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(&q), v); }

inline __m128i allOnes() { return _mm_set1_epi32(-1); }

constexpr int kWordMax = 0x7FFFFFFF;  // the largest signed lane values
constexpr short kHalfwordMax = 0x7FFF;

// Selects b where the sign bit of the 32-bit lane of `mask` is set, else a.
inline __m128i selectWords(__m128i a, __m128i b, __m128i mask) {
  return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _mm_castsi128_ps(mask)));
}

// Wrapping sums and differences.
inline __m128i paddw(__m128i rs, __m128i rt) { return _mm_add_epi32(rs, rt); }
inline __m128i psubw(__m128i rs, __m128i rt) { return _mm_sub_epi32(rs, rt); }
inline __m128i paddh(__m128i rs, __m128i rt) { return _mm_add_epi16(rs, rt); }
inline __m128i psubh(__m128i rs, __m128i rt) { return _mm_sub_epi16(rs, rt); }
inline __m128i paddb(__m128i rs, __m128i rt) { return _mm_add_epi8(rs, rt); }
inline __m128i psubb(__m128i rs, __m128i rt) { return _mm_sub_epi8(rs, rt); }

// Signed saturation: a lane that overflows becomes 0x7FFF... or 0x8000...
// The host saturates halfwords and bytes itself; words are done by hand: a
// sum overflows when both operands share a sign the result lacks, a
// difference when the operands' signs differ and the result's differs from
// rs's, and the limit then has the sign of rs.
inline __m128i saturationLimit(__m128i rs) {
  return _mm_xor_si128(_mm_srai_epi32(rs, 31), _mm_set1_epi32(kWordMax));
}
inline __m128i paddsw(__m128i rs, __m128i rt) {
  const __m128i sum = _mm_add_epi32(rs, rt);
  const __m128i overflow = _mm_andnot_si128(_mm_xor_si128(rs, rt), _mm_xor_si128(rs, sum));
  return selectWords(sum, saturationLimit(rs), overflow);
}
inline __m128i psubsw(__m128i rs, __m128i rt) {
  const __m128i difference = _mm_sub_epi32(rs, rt);
  const __m128i overflow = _mm_and_si128(_mm_xor_si128(rs, rt), _mm_xor_si128(rs, difference));
  return selectWords(difference, saturationLimit(rs), overflow);
}
inline __m128i paddsh(__m128i rs, __m128i rt) { return _mm_adds_epi16(rs, rt); }
inline __m128i psubsh(__m128i rs, __m128i rt) { return _mm_subs_epi16(rs, rt); }
inline __m128i paddsb(__m128i rs, __m128i rt) { return _mm_adds_epi8(rs, rt); }
inline __m128i psubsb(__m128i rs, __m128i rt) { return _mm_subs_epi8(rs, rt); }

// Unsigned saturation to 0 and the lane's maximum. For words: rs + min(rt,
// ~rs) is rs + rt when that fits and all ones otherwise; max(rs, rt) - rt is
// rs - rt when that is not negative and 0 otherwise.
inline __m128i padduw(__m128i rs, __m128i rt) {
  return _mm_add_epi32(rs, _mm_min_epu32(rt, _mm_xor_si128(rs, allOnes())));
}
inline __m128i psubuw(__m128i rs, __m128i rt) { return _mm_sub_epi32(_mm_max_epu32(rs, rt), rt); }
inline __m128i padduh(__m128i rs, __m128i rt) { return _mm_adds_epu16(rs, rt); }
inline __m128i psubuh(__m128i rs, __m128i rt) { return _mm_subs_epu16(rs, rt); }
inline __m128i paddub(__m128i rs, __m128i rt) { return _mm_adds_epu8(rs, rt); }
inline __m128i psubub(__m128i rs, __m128i rt) { return _mm_subs_epu8(rs, rt); }

// Absolute values of rt; the most negative lane gives the largest positive
// value (the host's absolute value leaves it negative, so it is clamped as
// an unsigned number).
inline __m128i pabsw(__m128i rt) { return _mm_min_epu32(_mm_abs_epi32(rt), _mm_set1_epi32(kWordMax)); }
inline __m128i pabsh(__m128i rt) { return _mm_min_epu16(_mm_abs_epi16(rt), _mm_set1_epi16(kHalfwordMax)); }

// Compares: all ones where true, zero where false; PCGT is rs > rt, signed.
inline __m128i pcgtw(__m128i rs, __m128i rt) { return _mm_cmpgt_epi32(rs, rt); }
inline __m128i pcgth(__m128i rs, __m128i rt) { return _mm_cmpgt_epi16(rs, rt); }
inline __m128i pcgtb(__m128i rs, __m128i rt) { return _mm_cmpgt_epi8(rs, rt); }
inline __m128i pceqw(__m128i rs, __m128i rt) { return _mm_cmpeq_epi32(rs, rt); }
inline __m128i pceqh(__m128i rs, __m128i rt) { return _mm_cmpeq_epi16(rs, rt); }
inline __m128i pceqb(__m128i rs, __m128i rt) { return _mm_cmpeq_epi8(rs, rt); }

// Signed maxima and minima.
inline __m128i pmaxw(__m128i rs, __m128i rt) { return _mm_max_epi32(rs, rt); }
inline __m128i pmaxh(__m128i rs, __m128i rt) { return _mm_max_epi16(rs, rt); }
inline __m128i pminw(__m128i rs, __m128i rt) { return _mm_min_epi32(rs, rt); }
inline __m128i pminh(__m128i rs, __m128i rt) { return _mm_min_epi16(rs, rt); }

// Logic over all 128 bits.
inline __m128i pand(__m128i rs, __m128i rt) { return _mm_and_si128(rs, rt); }
inline __m128i por(__m128i rs, __m128i rt) { return _mm_or_si128(rs, rt); }
inline __m128i pxor(__m128i rs, __m128i rt) { return _mm_xor_si128(rs, rt); }
inline __m128i pnor(__m128i rs, __m128i rt) { return _mm_xor_si128(_mm_or_si128(rs, rt), allOnes()); }

// Shifts of every lane of rt by the instruction's sa field: halfwords by
// sa & 15, words by sa (5 bits).
constexpr u32 kHalfwordShiftMask = 15;
constexpr u32 kWordShiftMask = 31;
inline __m128i shiftCount(u32 bits) { return _mm_cvtsi32_si128(static_cast<int>(bits)); }
inline __m128i psllh(__m128i rt, u32 sa) { return _mm_sll_epi16(rt, shiftCount(sa & kHalfwordShiftMask)); }
inline __m128i psrlh(__m128i rt, u32 sa) { return _mm_srl_epi16(rt, shiftCount(sa & kHalfwordShiftMask)); }
inline __m128i psrah(__m128i rt, u32 sa) { return _mm_sra_epi16(rt, shiftCount(sa & kHalfwordShiftMask)); }
inline __m128i psllw(__m128i rt, u32 sa) { return _mm_sll_epi32(rt, shiftCount(sa & kWordShiftMask)); }
inline __m128i psrlw(__m128i rt, u32 sa) { return _mm_srl_epi32(rt, shiftCount(sa & kWordShiftMask)); }
inline __m128i psraw(__m128i rt, u32 sa) { return _mm_sra_epi32(rt, shiftCount(sa & kWordShiftMask)); }

// Words 0 and 2, sign-extended into the two doublewords: how the R5900 writes
// the 32-bit results of its doubleword-lane instructions.
inline __m128i sextEvenWords(__m128i v) { return _mm_cvtepi32_epi64(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0))); }

// The variable shifts work on words 0 and 2 of rt, each by the low 5 bits of
// the same word of rs.
inline __m128i shiftCounts(__m128i rs) { return _mm_and_si128(rs, _mm_set1_epi32(kWordShiftMask)); }
inline __m128i psllvw(__m128i rs, __m128i rt) { return sextEvenWords(_mm_sllv_epi32(rt, shiftCounts(rs))); }
inline __m128i psrlvw(__m128i rs, __m128i rt) { return sextEvenWords(_mm_srlv_epi32(rt, shiftCounts(rs))); }
inline __m128i psravw(__m128i rs, __m128i rt) { return sextEvenWords(_mm_srav_epi32(rt, shiftCounts(rs))); }

// PLZCW: for words 0 and 1 of rs, the number of leading bits equal to bit 31,
// less one (the sign bit itself), so 0 and -1 both give 31. Only the low
// doubleword of rd is written: these are the new low 64 bits.
inline u32 leadingSignBits(u32 w) {
  const u32 sign = static_cast<u32>(static_cast<s32>(w) >> 31);
  return static_cast<u32>(std::countl_zero(w ^ sign)) - 1;
}
inline u64 plzcw(u64 rs) {
  return u64{leadingSignBits(static_cast<u32>(rs >> 32))} << 32 | leadingSignBits(static_cast<u32>(rs));
}

}  // namespace mmi
