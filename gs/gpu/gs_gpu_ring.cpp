#include "gs/gpu/gs_gpu_ring.h"

#include <cstring>

namespace {

u64 roundUp(u64 value, u64 step) { return (value + step - 1) / step * step; }

}  // namespace

bool GsGpu::Ring::append(GpuDevice& device, bool noOverwriteOnShaderResource, const void* data, u64 bytes, u32 bind,
                         u32 misc, u32 stride, u64& offset) {
  offset = roundUp(used_, stride != 0 ? stride : kDefaultAlignment);
  if (bytes == 0) return true;  // a batch with nothing to stream still draws
  const bool tooSmall = capacity_ < bytes;
  const bool boundDiscard = (bind & kGpuBindShaderResource) != 0 && !noOverwriteOnShaderResource;
  if (tooSmall || offset > capacity_ - bytes || boundDiscard) offset = 0;
  if (tooSmall && !replace(device, bytes, bind, misc, stride)) return false;
  const bool discard = offset == 0;
  auto* memory =
      static_cast<u8*>(device.map(buffer_, discard ? GpuMapMode::kDiscard : GpuMapMode::kNoOverwrite).data);
  if (memory == nullptr) return false;
  std::memcpy(memory + offset, data, bytes);
  device.unmap(buffer_);
  used_ = offset + bytes;
  return true;
}

bool GsGpu::Ring::replace(GpuDevice& device, u64 bytes, u32 bind, u32 misc, u32 stride) {
  release(device);
  u64 capacity = kFirstCapacity;
  while (capacity < bytes) capacity *= 2;
  if (stride != 0 && capacity % stride != 0) capacity += stride - capacity % stride;
  buffer_ = device.createBuffer({capacity, GpuUsage::kDynamic, bind, misc, stride, nullptr});
  if (buffer_ == kNoGpuObject) return false;
  if ((bind & kGpuBindShaderResource) != 0) {
    const bool structured = (misc & kGpuMiscStructured) != 0 && stride != 0;
    const GpuViewDesc view = structured ? GpuViewDesc{GpuViewKind::kStructured, static_cast<u32>(capacity / stride)}
                                        : GpuViewDesc{GpuViewKind::kRaw, static_cast<u32>(capacity / 4)};
    view_ = device.createShaderResourceView(buffer_, view);
    if (view_ == kNoGpuObject) {
      release(device);
      return false;
    }
  }
  capacity_ = capacity;
  return true;
}

void GsGpu::Ring::release(GpuDevice& device) {
  if (view_ != kNoGpuObject) device.release(view_);
  if (buffer_ != kNoGpuObject) device.release(buffer_);
  view_ = buffer_ = kNoGpuObject;
  capacity_ = used_ = 0;
}
