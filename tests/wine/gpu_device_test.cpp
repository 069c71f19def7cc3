// The renderer's creation through the Direct3D 11 device under Wine, whose
// device has no rasterizer-ordered views: init gets past the device and stops
// at that capability with its text, and everything is released.
#include <gtest/gtest.h>

#include <string>

#include "gs/gpu/gs_gpu.h"
#include "platform/gpu_device.h"

namespace {

TEST(GpuDeviceUnderWine, InitStopsAtTheMissingOrderedViews) {
  std::unique_ptr<GpuDevice> device = platform::makeGpuDevice();
  ASSERT_NE(device, nullptr);
  GsGpu gpu(std::move(device));
  std::string error;
  EXPECT_FALSE(gpu.init(nullptr, 1, error));
  EXPECT_EQ(error, "the graphics card has no rasterizer-ordered views");
}

}  // namespace
