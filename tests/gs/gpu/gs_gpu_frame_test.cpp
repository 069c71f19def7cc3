// The renderer as the GS core holds it: every frame end reaches it, and the
// statistics read the busy seconds it measured.
#include <gtest/gtest.h>

#include <memory>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "support/environment.h"
#include "support/host_gpu_device.h"

namespace {

TEST(GsGpuFrame, FrameEndsReachTheRendererAndBusySecondsAreItsOwn) {
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  auto gpu = std::make_unique<GsGpu>(std::make_unique<testing_support::HostGpuDevice>());
  std::string error;
  ASSERT_TRUE(gpu->init(nullptr, 1, error)) << error;
  GsRenderer& renderer = *gpu;
  EXPECT_EQ(renderer.busySeconds(), 0.0) << "nothing measured yet";
  renderer.frameTiming();
  renderer.frameTiming();
  EXPECT_EQ(gpu->impl().frames, 2u);
  gpu->impl().busySeconds.store(0.25);
  EXPECT_EQ(renderer.busySeconds(), 0.25);
}

}  // namespace
