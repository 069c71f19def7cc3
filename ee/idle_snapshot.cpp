// The idle check's register snapshot, four registers to a 256-bit row: eight
// stores take it in place of thirty-one.
#include "ee/idle_snapshot.h"

#include <immintrin.h>

namespace {

// The low halves of registers r and r + 1, each read as a 64-bit word on its
// own, so that it takes the handler's recent store from the store buffer (a
// wider load would wait for the store to retire).
__m128i lowHalves(const CpuState& s, int r) {
  const __m128d first = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s.gpr[r])));
  return _mm_castpd_si128(_mm_loadh_pd(first, reinterpret_cast<const double*>(&s.gpr[r + 1])));
}

}  // namespace

template <bool kCompare>
bool IdleSnapshot::visit(const CpuState& s) {
  __m256i diff = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int row = 0; row < kRows; ++row) {
    const int r = kFirstRegister + 4 * row;
    // The last row ends at r31, its fourth lane zero: nothing past the
    // register file is read.
    const __m128i secondPair = r + 3 <= kLastRegister
                                   ? lowHalves(s, r + 2)
                                   : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s.gpr[r + 2]));
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(lowHalves(s, r)), secondPair, 1);
    // Unaligned forms: as fast on the aligned rows, and safe where a
    // platform's stack leaves a local Cpu less aligned.
    __m256i* kept = reinterpret_cast<__m256i*>(rows_[row]);
    if constexpr (kCompare) diff = _mm256_or_si256(diff, _mm256_xor_si256(low, _mm256_loadu_si256(kept)));
    _mm256_storeu_si256(kept, low);
  }
  return _mm256_testz_si256(diff, diff) != 0;
}

void IdleSnapshot::take(const CpuState& s) { visit<false>(s); }

bool IdleSnapshot::sameAndTake(const CpuState& s) { return visit<true>(s); }
