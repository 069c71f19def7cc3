#pragma once
// A streaming buffer: data appended behind what queued work still reads, the
// buffer discarded only when the data does not fit (or when the device cannot
// keep a bound shader resource while writing to it).
#include <cstring>

#include "common/multiple_rounding.h"
#include "gs/gpu/gs_gpu.h"

class GsGpu::Ring {
public:
  static constexpr u64 kFirstCapacity = u64{4} << 20;
  static constexpr u32 kDefaultAlignment = 16;

  // Appends `bytes` bytes; the offset at which they lie, or false when no
  // buffer could be made or mapped. Zero bytes succeed and write nothing.
  // Inline up to the write: appends come by the thousand per frame.
  bool append(GpuDevice& device, bool noOverwriteOnShaderResource, const void* data, u64 bytes, u32 bind, u32 misc,
              u32 stride, u64& offset) {
    if (stride != stride_) [[unlikely]]
      setStride(stride);
    const u64 at = rounding_.roundUp(used_);
    offset = at;
    if (bytes == 0) return true;  // a batch with nothing to stream still draws
    const bool boundDiscard = (bind & kGpuBindShaderResource) != 0 && !noOverwriteOnShaderResource;
    if (capacity_ < bytes || at > capacity_ - bytes || boundDiscard) [[unlikely]] {
      offset = 0;
      return appendFromStart(device, data, bytes, bind, misc, stride);
    }
    return write(device, GpuMapMode::kNoOverwrite, data, bytes, at);
  }
  void release(GpuDevice& device);

  GpuId buffer() const { return buffer_; }
  GpuId view() const { return view_; }
  u64 capacity() const { return capacity_; }
  u64 used() const { return used_; }

private:
  void setStride(u32 stride);
  // The data at offset 0 of the buffer discarded, or of a new one when it is
  // too small.
  bool appendFromStart(GpuDevice& device, const void* data, u64 bytes, u32 bind, u32 misc, u32 stride);
  bool write(GpuDevice& device, GpuMapMode mode, const void* data, u64 bytes, u64 at) {
    auto* memory = static_cast<u8*>(device.map(buffer_, mode).data);
    if (memory == nullptr) return false;
    std::memcpy(memory + at, data, bytes);
    device.unmap(buffer_);
    used_ = at + bytes;
    return true;
  }
  bool replace(GpuDevice& device, u64 bytes, u32 bind, u32 misc, u32 stride);

  GpuId buffer_ = kNoGpuObject;
  GpuId view_ = kNoGpuObject;
  u64 capacity_ = 0;
  u64 used_ = 0;
  // The offsets' step for the stride of the last append: a ring's stride
  // stays the same, so its reciprocal is worked out once.
  u32 stride_ = 0;
  MultipleRounding rounding_{kDefaultAlignment};
};
