#pragma once
// Eight 32-bit lanes of one AVX2 vector: the 8-pixel kernel's form of every
// per-pixel value, lane i being the pixel in column x + i of its group. A lane
// mask holds all ones (on) or all zeros (off) in each lane.
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>

#include "gs/gs_primitive.h"

using Lanes = __m256i;

namespace lanes {

inline constexpr int kCount = 8;

inline Lanes all(u32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline Lanes allOn() { return _mm256_set1_epi32(-1); }
inline Lanes none() { return _mm256_setzero_si256(); }
inline Lanes laneNumbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

// Lanes 0 to count - 1 on.
inline Lanes firstLanes(int count) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), laneNumbers()); }

// Bit i set when lane i of mask is on.
inline u32 bitsOf(Lanes mask) { return static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask))); }
inline bool anyOn(Lanes mask) { return bitsOf(mask) != 0; }

inline Lanes both(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
inline Lanes either(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
// a without the bits of b.
inline Lanes without(Lanes a, Lanes b) { return _mm256_andnot_si256(b, a); }
inline Lanes equal(Lanes a, Lanes b) { return _mm256_cmpeq_epi32(a, b); }
inline Lanes notEqual(Lanes a, Lanes b) { return _mm256_xor_si256(equal(a, b), allOn()); }
// Signed compares.
inline Lanes greater(Lanes a, Lanes b) { return _mm256_cmpgt_epi32(a, b); }
inline Lanes notGreater(Lanes a, Lanes b) { return _mm256_xor_si256(greater(a, b), allOn()); }
// Per lane: on where mask is on, off elsewhere (the mask's lanes are whole).
inline Lanes select(Lanes mask, Lanes on, Lanes off) { return _mm256_blendv_epi8(off, on, mask); }

// The same u32 in every lane, broadcast from where it is stored: a load and
// no arithmetic, where a value in a general register costs a move into a
// vector and a shuffle.
[[gnu::always_inline]] inline Lanes broadcast(const u32& value) { return _mm256_broadcastd_epi32(_mm_loadu_si32(&value)); }
[[gnu::always_inline]] inline Lanes broadcast(const s32& value) { return _mm256_broadcastd_epi32(_mm_loadu_si32(&value)); }

// A constant in every lane, broadcast from memory (one instruction: the
// compiler builds all(V) in a general register, three).
template <u32 V>
inline constexpr u32 kConstant = V;
template <u32 V>
[[gnu::always_inline]] inline Lanes constant() {
  return broadcast(kConstant<V>);
}

// The eight lanes of a vector in general registers, moved out two lanes at a
// time as 64-bit halves: one move a pair, where taking a lane out costs two
// instructions. (Through memory it is slower still: a narrow load of a lane
// waits for the wide store of the vector to leave.)
class LaneValues {
public:
  explicit LaneValues(Lanes v) : low_(_mm256_castsi256_si128(v)), high_(_mm256_extracti128_si256(v, 1)) {}
  // A pair is moved out where a lane of it is asked for (the compiler merges
  // the repeats), so that no unused pair costs a move.
  u32 operator[](int i) const { return static_cast<u32>(pair(i / 2) >> (i % 2 * 32)); }

private:
  u64 pair(int k) const {
    const __m128i half = k < 2 ? low_ : high_;
    return static_cast<u64>(k % 2 == 0 ? _mm_cvtsi128_si64(half) : _mm_extract_epi64(half, 1));
  }

  __m128i low_, high_;
};

// The lanes valueOf(lane i of v) (a u32 each), computed in general registers.
template <typename ValueOf>
[[gnu::always_inline]] inline Lanes mapEach(Lanes v, ValueOf valueOf) {
  const LaneValues at(v);
  // (Inlined whatever the size of the caller: a call would take the lanes
  // through memory.)
  auto value = [&](int i) __attribute__((always_inline)) { return static_cast<int>(valueOf(at[i])); };
  // Each half built lane after lane: a value goes into the vector as soon as
  // it is loaded, and few indices wait in registers.
  auto half = [&](int first) __attribute__((always_inline)) {
    __m128i h = _mm_cvtsi32_si128(value(first));
    h = _mm_insert_epi32(h, value(first + 1), 1);
    h = _mm_insert_epi32(h, value(first + 2), 2);
    return _mm_insert_epi32(h, value(first + 3), 3);
  };
  const __m128i low = half(0);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), half(kCount / 2), 1);
}

// out[i] = valueOf(lane i of v) for the eight lanes, with no vector between.
template <typename ValueOf>
[[gnu::always_inline]] inline void storeEach(u32* out, Lanes v, ValueOf valueOf) {
  const LaneValues at(v);
  for (int i = 0; i < kCount; ++i) out[i] = valueOf(at[i]);
}

// Each lane's element of type T (u8, u16 or u32) at base + index x sizeof(T),
// the index unsigned, widened with zeros: eight loads of exactly the element's
// bytes, which take far less time than one gather instruction on the
// processors the program runs on. The loads are ordinary reads, seen by the
// sanitizers like any other. (An unsigned index needs no sign extension
// before it addresses memory: one instruction fewer a lane.) The compiler
// takes the lanes out one by one; the kernel's frame and depth reads measured
// slower through mapEach's pairs, which serve the texel fetch.
template <typename T>
[[gnu::always_inline]] inline Lanes loadEach(const void* base, Lanes index) {
  u32 at[kCount];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), index);
  const auto* bytes = static_cast<const unsigned char*>(base);
  auto element = [&](int i) __attribute__((always_inline)) {
    T value;
    std::memcpy(&value, bytes + std::size_t{at[i]} * sizeof(T), sizeof(T));
    return static_cast<int>(value);
  };
  return _mm256_setr_epi32(element(0), element(1), element(2), element(3), element(4), element(5), element(6),
                           element(7));
}

// True when each odd lane's index is one above its even neighbour's (and that
// not 0: the pair does not wrap round the u32 range), as the 32-bit layouts
// keep the pixels of each even-odd column pair (and of an even texel column
// and the next) side by side.
[[gnu::always_inline]] inline bool pairedWords(Lanes index) {
  const Lanes odd = _mm256_srli_epi64(index, 32);  // lane 2k + 1's index in lane 2k
  const Lanes above = _mm256_add_epi32(index, constant<1>());
  const Lanes next = without(equal(odd, above), equal(above, none()));
  constexpr u32 kEvenLanes = 0x55;
  return (bitsOf(next) & kEvenLanes) == kEvenLanes;
}

// pairedWords of the word indices of columns x to x + 7 of a 32-bit row half
// (addresses), known without looking at them: true when x is even. The 32-bit
// layouts keep each even column's word at an even offset with the next
// column's word after it, and a row half's base and page stride are even and
// its mask one below a power of two, so an even column's index stays even
// under the mask and the next column's is one above it. (An odd x pairs an odd
// column with the next even one, which the layouts never keep side by side.)
[[gnu::always_inline]] inline bool pairedColumns(int x) { return x % 2 == 0; }

// loadEach<u32>, taking the words of lanes 2k and 2k + 1 with one 64-bit load
// when the indices are paired (pairedWords of index).
[[gnu::always_inline]] inline Lanes loadWords(const void* base, Lanes index, bool paired) {
  if (!paired) return loadEach<u32>(base, index);
  u32 at[kCount];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), index);
  const auto* bytes = static_cast<const unsigned char*>(base);
  auto pair = [&](int i) {
    long long value;
    std::memcpy(&value, bytes + std::size_t{at[i]} * sizeof(u32), sizeof value);
    return value;
  };
  return _mm256_setr_epi64x(pair(0), pair(2), pair(4), pair(6));
}
[[gnu::always_inline]] inline Lanes loadWords(const void* base, Lanes index) {
  return loadWords(base, index, pairedWords(index));
}

// gather<u32> (below) of indices whose pairedWords the caller knows: a whole
// group reads by loadWords.
[[gnu::always_inline]] inline Lanes gatherWords(const void* base, Lanes index, Lanes mask, bool paired) {
  if (bitsOf(mask) == 0xFF) return loadWords(base, index, paired);
  return _mm256_mask_i32gather_epi32(none(), static_cast<const int*>(base), index, mask, sizeof(u32));
}

// loadEach of the lanes on in mask; lanes off read nothing and hold 0. With
// every lane on, the common case, the eight loads (loadWords for words); else
// one masked gather of the 32 bits at each element (invisible to
// AddressSanitizer: every index must lie inside storage that the caller owns,
// up to three bytes past the element included), cut to the element.
template <typename T>
[[gnu::always_inline]] inline Lanes gather(const void* base, Lanes index, Lanes mask) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
  if constexpr (sizeof(T) == sizeof(u32)) {
    return gatherWords(base, index, mask, pairedWords(index));
  } else {
    if (bitsOf(mask) == 0xFF) return loadEach<T>(base, index);
    const Lanes word = _mm256_mask_i32gather_epi32(none(), static_cast<const int*>(base), index, mask, sizeof(T));
    return _mm256_and_si256(word, all((1u << (8 * sizeof(T))) - 1));
  }
}

// The elements of columns x to x + 7 of a row half, by the rule of
// RowAddress::Half::at. A group inside one page's 64 columns loads its eight
// column offsets at once and adds the page's start, worked out once; a group
// across a page edge loads them one by one, each with its own page.
[[gnu::always_inline]] inline Lanes addresses(const RowAddress::Half& half, int x) {
  constexpr u32 kPageColumns = 64;
  const u32 first = static_cast<u32>(x) % kPageColumns;
  if (first <= kPageColumns - kCount) {
    const u32 start = half.base + static_cast<u32>(x) / kPageColumns * half.stride;
    const Lanes offset =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(half.columns + first)));
    return both(_mm256_add_epi32(all(start), offset), broadcast(half.mask));
  }
  const Lanes column = _mm256_add_epi32(all(static_cast<u32>(x)), laneNumbers());
  const Lanes offset = loadEach<u16>(half.columns, both(column, all(kPageColumns - 1)));
  const Lanes page = _mm256_mullo_epi32(_mm256_srli_epi32(column, 6), broadcast(half.stride));
  return both(_mm256_add_epi32(_mm256_add_epi32(broadcast(half.base), page), offset), broadcast(half.mask));
}

// Asks for the cache line of the element of column x of a row half (unitBytes
// each) before its read: the processor's own prefetchers do not follow a row
// through the blocks of a page. A hint only, which reads nothing.
[[gnu::always_inline]] inline void prefetchColumn(const void* base, const RowAddress::Half& half, int x,
                                                  u32 unitBytes) {
  const auto* bytes = static_cast<const char*>(base);
  _mm_prefetch(bytes + std::size_t{half.at(static_cast<u32>(x))} * unitBytes, _MM_HINT_T0);
}

// The lanes whose bits are set, lowest first: visit(i) for each. A whole
// group, the common case, goes without a loop.
template <typename Visit>
[[gnu::always_inline]] inline void forEachOn(u32 bits, Visit visit) {
  constexpr u32 kAll = (1u << kCount) - 1;
  if (bits == kAll) {
    for (int i = 0; i < kCount; ++i) visit(i);
    return;
  }
  for (; bits != 0; bits &= bits - 1) visit(std::countr_zero(bits));
}

// Each lane's element of type T (u16 or u32), the low bits of its lane of
// value, stored at base + index x sizeof(T), for the lanes whose bits are set,
// lowest first: exactly the element's bytes.
template <typename T>
[[gnu::always_inline]] inline void scatter(void* base, Lanes index, Lanes value, u32 bits) {
  u32 at[kCount], v[kCount];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), index);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), value);
  auto* bytes = static_cast<unsigned char*>(base);
  forEachOn(bits, [&](int i) __attribute__((always_inline)) {
    const T element = static_cast<T>(v[i]);
    std::memcpy(bytes + std::size_t{at[i]} * sizeof(T), &element, sizeof(T));
  });
}

// scatter<u32>, except that a whole group of paired indices (pairedWords)
// takes four 64-bit stores, each the words of lanes 2k and 2k + 1: the indices
// are distinct, so the memory ends as eight stores in lane order leave it.
[[gnu::always_inline]] inline void storeWords(void* base, Lanes index, Lanes value, u32 bits, bool paired) {
  constexpr u32 kAll = (1u << kCount) - 1;
  if (bits == kAll && paired) {
    u32 at[kCount];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), index);
    auto* bytes = static_cast<unsigned char*>(base);
    auto word = [&](int i) { return bytes + std::size_t{at[i]} * sizeof(u32); };
    const __m128i low = _mm256_castsi256_si128(value);
    const __m128i high = _mm256_extracti128_si256(value, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(word(0)), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(word(2)), _mm_castsi128_ps(low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(word(4)), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(word(6)), _mm_castsi128_ps(high));
    return;
  }
  scatter<u32>(base, index, value, bits);
}

}  // namespace lanes
