#pragma once
// A streaming buffer: data appended behind what queued work still reads, the
// buffer discarded only when the data does not fit (or when the device cannot
// keep a bound shader resource while writing to it).
#include "gs/gpu/gs_gpu.h"

class GsGpu::Ring {
public:
  static constexpr u64 kFirstCapacity = u64{4} << 20;
  static constexpr u32 kDefaultAlignment = 16;

  // Appends `bytes` bytes; the offset at which they lie, or false when no
  // buffer could be made or mapped. Zero bytes succeed and write nothing.
  bool append(GpuDevice& device, bool noOverwriteOnShaderResource, const void* data, u64 bytes, u32 bind, u32 misc,
              u32 stride, u64& offset);
  void release(GpuDevice& device);

  GpuId buffer() const { return buffer_; }
  GpuId view() const { return view_; }
  u64 capacity() const { return capacity_; }
  u64 used() const { return used_; }

private:
  bool replace(GpuDevice& device, u64 bytes, u32 bind, u32 misc, u32 stride);

  GpuId buffer_ = kNoGpuObject;
  GpuId view_ = kNoGpuObject;
  u64 capacity_ = 0;
  u64 used_ = 0;
};
