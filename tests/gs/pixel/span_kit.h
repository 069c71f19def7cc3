#pragma once
// For the span function's tests and benchmarks: the scalar reference (the
// span template with a kernel that declines every group), a kernel that
// records its calls, and span starts.
#include <cstring>
#include <vector>

#include "gs/pixel/draw_span_pipeline.h"
#include "pixel_kit.h"

namespace testing_support {

inline bool declineEveryGroup(Gs*, const GsPrimitive*, const RowAddress*, int, int, const PixelBlock*,
                              const GsVertex*) {
  return false;
}

// The span function of key K with every group drawn by the scalar pipeline.
template <PixelKey K>
inline constexpr SpanFunction kScalarSpan = &drawSpan<K, declineEveryGroup>;

// One kernel call: the group and the block as the kernel saw it.
struct KernelCall {
  int x, count;
  PixelBlock block;
};

// Records every call; declines the groups whose bit is set in declined (bit
// n for the n-th call), draws nothing of the others.
struct KernelLog {
  std::vector<KernelCall> calls;
  u64 declined = ~u64{0};
};
inline thread_local KernelLog* kernelLog = nullptr;

inline bool recordingKernel(Gs*, const GsPrimitive*, const RowAddress*, int x, int count, const PixelBlock* block,
                            const GsVertex*) {
  const std::size_t n = kernelLog->calls.size();
  kernelLog->calls.push_back({x, count, *block});
  return n < 64 && ((kernelLog->declined >> n) & 1) == 0;
}

template <PixelKey K>
inline constexpr SpanFunction kRecordedSpan = &drawSpan<K, recordingKernel>;

// Sets the kernel log for the scope of one test.
struct RecordKernelCalls {
  KernelLog log;
  RecordKernelCalls() { kernelLog = &log; }
  ~RecordKernelCalls() { kernelLog = nullptr; }
};

// A start with colour c (bytes of 0xAABBGGRR), depth z and fog 255, every
// step 0.
inline SpanStart constantStart(u32 c, double z) {
  SpanStart s{};
  s.z = z;
  s.R = static_cast<float>(c & 0xFF);
  s.G = static_cast<float>((c >> 8) & 0xFF);
  s.B = static_cast<float>((c >> 16) & 0xFF);
  s.A = static_cast<float>(c >> 24);
  s.fog = 255.0f;
  return s;
}

inline GsVertex flatVertex(u32 c) {
  GsVertex v;
  v.R = static_cast<u8>(c);
  v.G = static_cast<u8>(c >> 8);
  v.B = static_cast<u8>(c >> 16);
  v.A = static_cast<u8>(c >> 24);
  return v;
}

}  // namespace testing_support
