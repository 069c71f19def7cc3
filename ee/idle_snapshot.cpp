// The idle check's register snapshot, four registers to a 256-bit row: two
// 256-bit loads cover registers r to r + 3 with their high halves, and one
// unpack of the low 64-bit lanes gives r, r + 2, r + 1, r + 3 (the order the
// rows keep). A register stored moments before cannot be forwarded to a
// wider load, which then waits for the store to reach the cache; that wait
// lies off the interpreter's path, and sixteen loads and eight stores cost
// less than thirty-one loads of a register each, with or without the stores
// packed.
#include "ee/idle_snapshot.h"

#include <immintrin.h>

template <bool kCompare>
bool IdleSnapshot::visit(const CpuState& s) {
  __m256i diff = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int row = 0; row < kRows; ++row) {
    const int r = kFirstRegister + 4 * row;
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.gpr[r]));
    // The last row ends at r31, its fourth lane zero: nothing past the
    // register file is read.
    const __m256i second =
        r + 3 <= kLastRegister
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.gpr[r + 2]))
            : _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.gpr[r + 2])));
    const __m256i low = _mm256_unpacklo_epi64(first, second);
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
