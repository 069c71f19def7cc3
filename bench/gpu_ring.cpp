// Speed of the renderer's streaming buffers: 296-byte primitive records and
// 56-byte vertices appended to two GsGpu::Ring over host memory (the
// recording device's, its log off), against memcpy of the same pieces into a
// buffer of the same size. Prints bytes/s of both and their ratio; the target
// is a ratio of at least 0.7. Each figure is the best of several rounds,
// taken in turns.
// Run a release build: build/release/bench/bench_gpu_ring [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "best_time.h"
#include "gs/gpu/gs_gpu_ring.h"
#include "support/recording_gpu_device.h"

namespace {

constexpr int kDefaultRounds = 20;
constexpr u32 kRecordBytes = 296;
constexpr u32 kVertexBytes = 56;
constexpr u32 kVerticesPerRecord = 3;
constexpr u32 kRecords = 200'000;  // per round
constexpr double kTargetRatio = 0.7;

// The reference: the same pieces copied one after another into a buffer of
// the ring's capacity, starting over at 0 when one does not fit.
struct CopyTarget {
  std::vector<u8> memory;
  u64 used = 0;

  [[gnu::noinline]] void append(const void* data, u64 bytes, u32 stride) {
    u64 offset = (used + stride - 1) / stride * stride;
    if (offset > memory.size() - bytes) offset = 0;
    std::memcpy(memory.data() + offset, data, bytes);
    used = offset + bytes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  testing_support::DeviceLog log;
  log.recordMaps = false;
  testing_support::RecordingGpuDevice device(log);
  GsGpu::Ring records, vertices;
  std::vector<u8> record(kRecordBytes, 0x5A), vertex(kVertexBytes, 0xA5);
  u64 offset = 0;
  // First appends make the buffers; the rounds then time appending alone.
  records.append(device, true, record.data(), kRecordBytes, kGpuBindShaderResource, kGpuMiscStructured, kRecordBytes,
                 offset);
  vertices.append(device, true, vertex.data(), kVertexBytes, kGpuBindVertex, 0, kVertexBytes, offset);
  CopyTarget recordCopy{std::vector<u8>(records.capacity())}, vertexCopy{std::vector<u8>(vertices.capacity())};

  bool ok = true;
  BestTime ringTime, copyTime;
  for (int r = 0; r < rounds; ++r) {
    ringTime.time([&] {
      for (u32 i = 0; i < kRecords; ++i) {
        ok &= records.append(device, true, record.data(), kRecordBytes, kGpuBindShaderResource, kGpuMiscStructured,
                             kRecordBytes, offset);
        for (u32 v = 0; v < kVerticesPerRecord; ++v)
          ok &= vertices.append(device, true, vertex.data(), kVertexBytes, kGpuBindVertex, 0, kVertexBytes, offset);
      }
    });
    copyTime.time([&] {
      for (u32 i = 0; i < kRecords; ++i) {
        recordCopy.append(record.data(), kRecordBytes, kRecordBytes);
        for (u32 v = 0; v < kVerticesPerRecord; ++v) vertexCopy.append(vertex.data(), kVertexBytes, kVertexBytes);
      }
    });
  }
  const double bytes = double{kRecords} * (kRecordBytes + kVerticesPerRecord * kVertexBytes);
  const double ratio = copyTime.best / ringTime.best;
  std::printf("Ring appends (296-byte records, 3 x 56-byte vertices): ring %7.1f MB/s, memcpy %7.1f MB/s, "
              "ratio %.2f (at least %.1f)%s\n",
              bytes / ringTime.best / 1e6, bytes / copyTime.best / 1e6, ratio, kTargetRatio,
              ok ? "" : "  [an append failed]");
  records.release(device);
  vertices.release(device);
  return ratio >= kTargetRatio && ok ? 0 : 1;
}
