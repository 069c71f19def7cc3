/*
 * Wraps the platform graphics device in a GsGpu renderer, or returns an unavailable renderer
 * without one.
 */
#include "gs/gpu/gs_renderer_factory.h"

#include "gs/gpu/gs_gpu.h"

std::unique_ptr<GsRenderer> makeGsRenderer() {
  std::unique_ptr<GpuDevice> device = platform::makeGpuDevice();
  if (!device) return std::make_unique<UnavailableGsRenderer>(kNoGpuDevice);
  return std::make_unique<GsGpu>(std::move(device));
}
