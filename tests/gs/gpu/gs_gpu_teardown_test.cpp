// The renderer's end: the statistics line and the order of releases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "support/environment.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::RecordingGpuDevice;

// Builds a renderer on the recording device, sets VELMIRE_GPU_STATS only when stats is true, and
// captures stdout only around gpu.reset(). The returned text is therefore just what destroying the
// renderer printed. The log outlives the renderer, so the release test can read it afterwards.
std::string tearDown(DeviceLog& log, bool stats) {
  testing_support::ClearedEnvironment saved{"VELMIRE_GPU_STATS"};
  if (stats) setenv("VELMIRE_GPU_STATS", "1", 1);
  auto gpu = std::make_unique<GsGpu>(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  int window = 0;
  EXPECT_TRUE(gpu->init(&window, 2, error)) << error;
  GsGpu::Impl& impl = gpu->impl();
  impl.hardwareDraws = 12;
  impl.gsMemoryDraws = 3;
  impl.surfaceSyncs = 40;
  // The statistics line reports 5 surfaces, taken from this size; the entries are left default.
  impl.surfaces.resize(5);
  std::vector<u8> data(100);
  u64 offset = 0;
  // One append to the vertex ring gives the renderer a buffer with views to release. The
  // release-order test compares those views against that buffer.
  EXPECT_TRUE(impl.vertices.append(*impl.device, true, data.data(), data.size(), kGpuBindVertex, 0, 56, offset));
  testing::internal::CaptureStdout();
  gpu.reset();
  return testing::internal::GetCapturedStdout();
}

TEST(GsGpuTeardown, StatsPrintTheCountersAndSurfaces) {
  DeviceLog log;
  EXPECT_EQ(tearDown(log, true), "   GPU: 12 hardware draw calls, 3 GS-memory ones, 40 surface syncs, 5 surfaces\n");
}

TEST(GsGpuTeardown, WithoutStatsNothingIsPrinted) {
  DeviceLog log;
  EXPECT_EQ(tearDown(log, false), "");
}

TEST(GsGpuTeardown, EverythingIsReleasedViewsFirstAndTheDeviceLast) {
  DeviceLog log;
  tearDown(log, false);
  EXPECT_EQ(log.liveObjects, 0u);
  ASSERT_FALSE(log.releases.empty());
  EXPECT_EQ(log.releases.front(), "swapChain");
  EXPECT_EQ(log.releases.back(), "device");
  // Each view goes before the buffer it views.
  const auto at = [&log](std::string_view prefix) {
    return std::find_if(log.releases.begin(), log.releases.end(),
                        [prefix](const std::string& r) { return r.starts_with(prefix); }) -
           log.releases.begin();
  };
  // at() gives the index of the first release that starts with the prefix, or the list's size when
  // none does. The trailing space keeps "uav 1" from matching "uav 12".
  EXPECT_LT(at("uav 1 "), at(fmt::format("buffer {}", 4 * 4'194'304 + 16)));
  EXPECT_LT(at("srv 1 "), at(fmt::format("buffer {}", 4 * 4'194'304 + 16)));
  EXPECT_LT(at("rtv"), at("texture"));
}

}  // namespace
