/*
 * Holds the out-of-line parts of the ring: changing the offset step, restarting at offset 0, and
 * making or dropping the buffer with its optional view. release zeroes capacity and used, so the
 * next append starts over.
 */
#include "gs/gpu/gs_gpu_ring.h"

void GsGpu::Ring::setStride(u32 stride) {
  stride_ = stride;
  rounding_ = MultipleRounding(stride != 0 ? stride : kDefaultAlignment);
}

bool GsGpu::Ring::appendFromStart(GpuDevice& device, const void* data, u64 bytes, u32 bind, u32 misc, u32 stride) {
  if (capacity_ < bytes && !replace(device, bytes, bind, misc, stride)) return false;
  return write(device, GpuMapMode::kDiscard, data, bytes, 0);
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
      // Releasing here leaves capacity zero, so the next append tries again.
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
