// What a GS-memory draw does to surfaces that hold pages it touches: before
// it, the pages it reads and then those it writes are written back from
// the surfaces that hold them newer; after it, written pages a surface owns
// are stale there (GS memory newer), drawn and of a raised version. Checked
// on the host device by the values the draw reads and leaves, and on the
// recording device by the order of the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gs_memory.h"
#include "gs/gpu/gs_memory_kit.h"
#include "support/environment.h"
#include "support/gs_memory_draw_twin.h"
#include "support/recording_gpu_device.h"

namespace {

using namespace testing_support;

constexpr u32 kTextureBlock = 64 * kPageBlocks;  // page 64
const GsBuffer kFrame{0, 1, kPsmCt32};           // page 0
const GsBuffer kTexture{kTextureBlock, 1, kPsmCt32};
const PixelRect kFirstPage{0, 0, 63, 31};

void drawSample(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }

// An 8 x 8 sprite at the frame's top left that copies texels (x, y) of the
// 16 x 16 texture to pixels (x, y): FST, decal, RGBA.
GsRecords copyingSprite() {
  DrawRegisters r;
  r.frame = {0, 1, kPsmCt32, 0};
  r.prim = kPrimTme | kPrimFst;
  r.tex0 = u64{kTextureBlock} | u64{1} << 14 | u64{kPsmCt32} << 20 | u64{4} << 26 | u64{4} << 30 | u64{1} << 34 |
           u64{1} << 35;
  return spriteRecords(r);
}

// The first page of the buffer loaded into its surface, which then holds it
// newer than GS memory (as a draw into it leaves it).
u32 dirtySurface(GsGpu::Impl& impl, const GsBuffer& buffer) {
  const std::optional<u32> index = impl.findSurface(buffer, false, false, 64, 32);
  EXPECT_TRUE(index.has_value());
  const PageSet page = pageMask(buffer, kFirstPage);
  impl.loadSurface(*index, page, {});
  impl.pages.surfacesDrawn({page, *index, {}, GsPageCoherence::kNoOwner, false});
  EXPECT_TRUE(impl.pages.dirtyPages().contains(page));
  return *index;
}

struct HostCard {
  HostGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;

  HostCard() {
    auto owned = std::make_unique<HostGpuDevice>();
    device = owned.get();
    addGsMemoryDrawTwin(*device, 1, drawSample);
    addSurfaceTwinsAtScale1(*device);
    gpu = std::make_unique<GsGpu>(std::move(owned));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, 1, error)) << error;
  }
  GsGpu::Impl& impl() { return gpu->impl(); }
  u32& pixel(const GsBuffer& b, u32 x, u32 y) {
    const std::span<u32> memory = device->as<u32>(impl().gsMemory.buffer);
    return memory[pixelAddress(psmLayout(b.psm), static_cast<u16>(b.bp), static_cast<u16>(b.bw), x, y)];
  }
};

// The draw reads the texel its texture's surface holds, not the older one in
// GS memory, and the frame surface's pixels beside the sprite reach GS memory
// before the draw writes that page; the frame page is then stale in its
// surface, to be loaded again.
TEST(GsGpuDrawSync, SurfacesWriteBackWhatTheDrawReadsAndWrites) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  HostCard card;
  GsGpu::Impl& impl = card.impl();
  constexpr u32 kSurfaceTexel = 0x80112233, kOldTexel = 0x80445566;
  constexpr u32 kSurfacePixel = 0x80778899, kOldPixel = 0x80AABBCC;
  card.pixel(kTexture, 3, 2) = kSurfaceTexel;
  card.pixel(kFrame, 20, 20) = kSurfacePixel;
  const u32 frameSurface = dirtySurface(impl, kFrame);
  const u32 textureSurface = dirtySurface(impl, kTexture);
  // GS memory falls behind the surfaces.
  card.pixel(kTexture, 3, 2) = kOldTexel;
  card.pixel(kFrame, 20, 20) = kOldPixel;

  card.gpu->draw(copyingSprite());
  EXPECT_EQ(impl.gsMemoryDraws, 1u);
  EXPECT_EQ(card.pixel(kFrame, 3, 2), kSurfaceTexel) << std::hex << card.pixel(kFrame, 3, 2);
  EXPECT_EQ(card.pixel(kTexture, 3, 2), kSurfaceTexel);
  EXPECT_EQ(card.pixel(kFrame, 20, 20), kSurfacePixel);

  const PageSet framePage = pageMask(kFrame, kFirstPage), texturePage = pageMask(kTexture, kFirstPage);
  EXPECT_TRUE(impl.pages.dirtyPages().none());
  EXPECT_EQ(impl.pages.stalePages(), framePage);
  EXPECT_EQ(impl.pages.ownedBy(frameSurface), framePage) << "a stale page stays its surface's";
  EXPECT_EQ(impl.pages.pagesToLoad(frameSurface, framePage), framePage);
  EXPECT_TRUE(impl.pages.pagesToLoad(textureSurface, texturePage).none());
  EXPECT_TRUE(impl.pages.drawnPages().contains(framePage));
}

// GS memory read back holds what a surface holds newer.
TEST(GsGpuDrawSync, GsMemoryReadBackWritesSurfacesBackFirst) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  HostCard card;
  constexpr u32 kSurfacePixel = 0x80778899, kOldPixel = 0x80AABBCC;
  card.pixel(kFrame, 20, 20) = kSurfacePixel;
  dirtySurface(card.impl(), kFrame);
  card.pixel(kFrame, 20, 20) = kOldPixel;
  std::vector<u32> words(kGsMemoryWords);
  ASSERT_TRUE(card.gpu->readGsMemory(words));
  EXPECT_EQ(words[pixelAddress(psmLayout(kPsmCt32), 0, 1, 20, 20)], kSurfacePixel);
  EXPECT_TRUE(card.impl().pages.dirtyPages().none());
}

// The texture's surface is written back before the frame's, though the
// frame's page comes first in GS memory and its surface was made first; both
// before the draw call.
TEST(GsGpuDrawSync, ReadPagesSyncBeforeWrittenOnes) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  ClearedEnvironment quiet{"VELMIRE_GPU_STATS"};
  DeviceLog log;
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  GsGpu::Impl& impl = gpu.impl();
  const u32 frameSurface = dirtySurface(impl, kFrame);
  const u32 textureSurface = dirtySurface(impl, kTexture);
  const size_t start = log.calls.size();
  gpu.draw(copyingSprite());
  const auto at = [&](const std::string& call) {
    const auto found = std::find_if(log.calls.begin() + static_cast<std::ptrdiff_t>(start), log.calls.end(),
                                    [&](const std::string& c) { return c.starts_with(call); });
    EXPECT_NE(found, log.calls.end()) << call;
    return found - log.calls.begin();
  };
  const auto writeBackOf = [&](u32 surface) {
    return at(fmt::format("bind resources cs 0: {} {}", impl.surfaces[surface].shaderResource,
                          impl.swizzle.shaderResource));
  };
  const auto texture = writeBackOf(textureSurface), frame = writeBackOf(frameSurface), draw = at("draw ");
  EXPECT_LT(texture, frame);
  EXPECT_LT(frame, draw);
  EXPECT_EQ(impl.surfaceSyncs, 4u) << "two loads, two write-backs";
}

}  // namespace
