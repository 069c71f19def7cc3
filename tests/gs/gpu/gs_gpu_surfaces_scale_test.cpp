// Surfaces at render scale 2: every GS pixel is 2 x 2 samples, each in its
// own layer of GS memory. Loading a surface and writing it back leaves all
// four layers as they were.
#define SCALE 2

#include <gtest/gtest.h>

#include <random>

#include "gs/gpu/gs_gpu_impl.h"
#include "support/environment.h"
#include "support/surface_twins.h"

namespace {

using testing_support::HostGpuDevice;

TEST(SurfacesAtScale2, LoadThenWriteBackKeepsEveryLayer) {
  testing_support::ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  auto owned = std::make_unique<HostGpuDevice>();
  HostGpuDevice& device = *owned;
  testing_support::addSurfaceTwins(device);
  GsGpu gpu(std::move(owned));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, SCALE, error)) << error;
  GsGpu::Impl& impl = gpu.impl();
  const std::span<u32> layers = device.as<u32>(impl.gsMemory.unordered).first(4 * kGsMemoryWords);
  std::mt19937 random(2);
  for (u32& w : layers) w = random();
  const std::vector<u32> before(layers.begin(), layers.end());

  struct Case {
    GsBuffer buffer;
    bool depth;
  };
  for (const Case& c : {Case{{0, 2, kPsmCt32}, false}, Case{{7 * kPageBlocks, 2, kPsmZ24}, true},
                        Case{{12 * kPageBlocks, 1, kPsmCt16}, false}}) {
    SCOPED_TRACE(c.buffer.psm);
    const std::optional<u32> index = impl.findSurface(c.buffer, c.depth, false, 64, 64);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(device.object(impl.surfaces[*index].texture).texture.width, std::max(c.buffer.bw, 1u) * 64 * SCALE);
    const PageSet pageSet = pageMask(c.buffer, {0, 0, 63, 63});
    impl.loadSurface(*index, pageSet, {});
    impl.pages.surfacesDrawn({c.depth ? PageSet{} : pageSet, *index, c.depth ? pageSet : PageSet{},
                              c.depth ? static_cast<s32>(*index) : GsPageCoherence::kNoOwner, c.depth});
    // Only the write-back can bring the samples back, layer by layer.
    for (u32 layer = 0; layer < 4; ++layer)
      pageSet.forEach([&](u32 p) {
        std::fill_n(layers.begin() + layer * kGsMemoryWords + p * kPageBytes / 4, kPageBytes / 4, 0u);
      });
    impl.writeBack(*index);
    const u32 mask = c.buffer.psm == kPsmZ24 ? 0xFFFFFFu : 0xFFFFFFFFu;  // 24-bit depth keeps the top byte
    u32 differing = 0;
    for (u32 layer = 0; layer < 4; ++layer)
      pageSet.forEach([&](u32 p) {
        for (u32 w = 0; w < kPageBytes / 4; ++w) {
          const size_t at = layer * kGsMemoryWords + p * kPageBytes / 4 + w;
          if (((layers[at] ^ before[at]) & mask) != 0 && ++differing < 4)
            ADD_FAILURE() << "layer " << layer << " page " << p << " word " << w;
        }
      });
    EXPECT_EQ(differing, 0u);
    std::copy(before.begin(), before.end(), layers.begin());
  }
}

}  // namespace
