#pragma once
// The multimedia instructions that move lanes: packing, extending,
// interleaving, exchanging and copying, and the funnel shift QFSRV. Where
// two registers meet, rt supplies the even or the low positions and rs the
// odd or the high ones, as the R5900 defines.
#include "ee/cpu_state.h"
#include "ee/r5900_mmi.h"

namespace mmi {

// PPACW, PPACH, PPACB: the even lanes of rt in the low half, those of rs in
// the high half. The masks clear the odd lanes, so the host's packing never
// saturates.
inline __m128i ppacw(__m128i rs, __m128i rt) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(rt), _mm_castsi128_ps(rs), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i pack16(__m128i rs, __m128i rt) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  return _mm_packus_epi32(_mm_and_si128(rt, low), _mm_and_si128(rs, low));
}
inline __m128i pack8(__m128i rs, __m128i rt) {
  const __m128i low = _mm_set1_epi16(0xFF);
  return _mm_packus_epi16(_mm_and_si128(rt, low), _mm_and_si128(rs, low));
}
inline __m128i ppach(__m128i rs, __m128i rt) { return pack16(rs, rt); }
inline __m128i ppacb(__m128i rs, __m128i rt) { return pack8(rs, rt); }

// PEXTL* interleave the low halves, PEXTU* the high halves: rt, rs, rt, rs...
inline __m128i pextlw(__m128i rs, __m128i rt) { return _mm_unpacklo_epi32(rt, rs); }
inline __m128i pextlh(__m128i rs, __m128i rt) { return _mm_unpacklo_epi16(rt, rs); }
inline __m128i pextlb(__m128i rs, __m128i rt) { return _mm_unpacklo_epi8(rt, rs); }
inline __m128i pextuw(__m128i rs, __m128i rt) { return _mm_unpackhi_epi32(rt, rs); }
inline __m128i pextuh(__m128i rs, __m128i rt) { return _mm_unpackhi_epi16(rt, rs); }
inline __m128i pextub(__m128i rs, __m128i rt) { return _mm_unpackhi_epi8(rt, rs); }

// PINTH: the low halfwords of rt interleaved with the high halfwords of rs.
inline __m128i pinth(__m128i rs, __m128i rt) { return _mm_unpacklo_epi16(rt, _mm_srli_si128(rs, 8)); }
// PINTEH: the even halfwords of rt interleaved with the even halfwords of rs.
inline __m128i pinteh(__m128i rs, __m128i rt) {
  constexpr int kOddHalfwords = 0xAA;
  return _mm_blend_epi16(rt, _mm_slli_epi32(rs, 16), kOddHalfwords);
}

// PCPYLD: {rt.d0, rs.d0}; PCPYUD: {rs.d1, rt.d1}; PCPYH: h0 and h4 of rt,
// each into its four halfwords.
inline __m128i pcpyld(__m128i rs, __m128i rt) { return _mm_unpacklo_epi64(rt, rs); }
inline __m128i pcpyud(__m128i rs, __m128i rt) { return _mm_unpackhi_epi64(rs, rt); }
inline __m128i pcpyh(__m128i rt) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(rt, 0), 0); }

// Reorderings of rt within each doubleword (halfwords) or across the
// register (words). The comments give the result's lanes from lane 0 up;
// _MM_SHUFFLE names the source lanes from the top lane down.
template <int kOrder>
__m128i shuffleHalfwords(__m128i rt) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(rt, kOrder), kOrder);
}
inline __m128i pexeh(__m128i rt) { return shuffleHalfwords<_MM_SHUFFLE(3, 0, 1, 2)>(rt); }  // h2 h1 h0 h3
inline __m128i prevh(__m128i rt) { return shuffleHalfwords<_MM_SHUFFLE(0, 1, 2, 3)>(rt); }  // h3 h2 h1 h0
inline __m128i pexch(__m128i rt) { return shuffleHalfwords<_MM_SHUFFLE(3, 1, 2, 0)>(rt); }  // h0 h2 h1 h3
inline __m128i pexew(__m128i rt) { return _mm_shuffle_epi32(rt, _MM_SHUFFLE(3, 0, 1, 2)); }   // w2 w1 w0 w3
inline __m128i prot3w(__m128i rt) { return _mm_shuffle_epi32(rt, _MM_SHUFFLE(3, 0, 2, 1)); }  // w1 w2 w0 w3
inline __m128i pexcw(__m128i rt) { return _mm_shuffle_epi32(rt, _MM_SHUFFLE(3, 1, 2, 0)); }   // w0 w2 w1 w3

// QFSRV: the low 128 bits of the 256-bit value rs:rt shifted right by SA
// (a bit count; bit 6 picks the starting doubleword, bits 0-5 the shift
// within it). After MTSAB n this is a shift by n bytes.
constexpr u32 kFunnelShiftMask = 127;
inline __m128i qfsrv(const CpuState& s, __m128i rs, __m128i rt) {
  alignas(16) u64 value[4];  // rt's doublewords, then rs's
  _mm_store_si128(reinterpret_cast<__m128i*>(&value[0]), rt);
  _mm_store_si128(reinterpret_cast<__m128i*>(&value[2]), rs);
  const u32 amount = s.sa & kFunnelShiftMask;
  const u32 first = amount / 64;
  const u32 bits = amount % 64;
  alignas(16) u64 out[2];
  for (u32 k = 0; k < 2; ++k) {
    const u64 low = value[first + k];
    const u64 high = value[first + k + 1];
    out[k] = bits == 0 ? low : (low >> bits) | (high << (64 - bits));
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
}

}  // namespace mmi
