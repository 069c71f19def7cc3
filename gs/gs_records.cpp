#include "gs/gs_records.h"

#include <immintrin.h>

#include <type_traits>

// A record is copied as whole 32-byte words, each to an aligned place: the
// streaming stores then fill whole cache lines, record after record.
static_assert(std::is_trivially_copyable_v<GsPrimitive>);
static_assert(sizeof(GsPrimitive) % sizeof(__m256i) == 0 && alignof(GsPrimitive) % sizeof(__m256i) == 0);

void streamRecord(GsRecords& records, const GsPrimitive& record) {
  GsPrimitive& to = records.emplace_back();  // unwritten
  constexpr size_t kWords = sizeof(GsPrimitive) / sizeof(__m256i);
  const auto* from = reinterpret_cast<const __m256i*>(&record);
  auto* into = reinterpret_cast<__m256i*>(&to);
  for (size_t i = 0; i < kWords; ++i) _mm256_stream_si256(into + i, _mm256_load_si256(from + i));
}

void fenceStreamedRecords() { _mm_sfence(); }
