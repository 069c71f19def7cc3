// The idle check's register snapshot, four registers to a 256-bit row. Two
// 256-bit loads cover registers r to r + 3 with their high halves; one
// unpack of their low lanes and one permute put them in order. A register
// stored moments before cannot be forwarded to a wider load, which then
// waits for the store to reach the cache; that wait lies off the
// interpreter's path, and these loads cost less than one per register.
#include "ee/idle_snapshot.h"

#include <immintrin.h>

namespace idle_snapshot {
namespace {

constexpr int kRows = 8;
constexpr int kInOrder = 0xD8;  // lanes 0, 2, 1, 3: undoes the unpack's order

// Registers 4 * row to 4 * row + 3; in row 0, zero in place of r0, whose
// word is not read (it is stored on every step).
__m256i lowHalves(const CpuState& s, int row) {
  if (row == 0) {
    const auto words = [&](int r) { return reinterpret_cast<const double*>(&s.gpr[r]); };
    const __m128d first = _mm_loadh_pd(_mm_setzero_pd(), words(1));
    const __m128d second = _mm_loadh_pd(_mm_load_sd(words(2)), words(3));
    return _mm256_castpd_si256(_mm256_insertf128_pd(_mm256_castpd128_pd256(first), second, 1));
  }
  const int r = 4 * row;
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.gpr[r]));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&s.gpr[r + 2]));
  return _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(first, second), kInOrder);
}

template <bool kCompare>
bool visit(const CpuState& s, Words& snapshot) {
  __m256i diff = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int row = 0; row < kRows; ++row) {
    const __m256i low = lowHalves(s, row);
    // Unaligned forms: as fast on the aligned rows, and safe where a
    // platform's stack leaves a local Cpu less aligned.
    __m256i* kept = reinterpret_cast<__m256i*>(&snapshot[4 * row]);
    if constexpr (kCompare) diff = _mm256_or_si256(diff, _mm256_xor_si256(low, _mm256_loadu_si256(kept)));
    _mm256_storeu_si256(kept, low);
  }
  return _mm256_testz_si256(diff, diff) != 0;
}

}  // namespace

void keep(const CpuState& s, Words& snapshot) { visit<false>(s, snapshot); }

bool sameAndKeep(const CpuState& s, Words& snapshot) { return visit<true>(s, snapshot); }

}  // namespace idle_snapshot
