#include "platform/gpu_device.h"

namespace platform {

// Direct3D 11 exists only on Windows.
std::unique_ptr<GpuDevice> makeGpuDevice() { return nullptr; }

}  // namespace platform
