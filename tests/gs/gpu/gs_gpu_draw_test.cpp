// The renderer's draw of a batch on the test kit's host device, whose
// GS-memory pixel program is the host twin behind the rasteriser model: the
// GS memory it leaves equals the CPU renderer's, at scale 1 and, in the
// top-left sample of every pixel, at scale 2; and the calls one draw makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/ranges.h>

#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_memory_kit.h"
#include "gs/gs_records.h"
#include "gs/pixel/texel_fetch_setup.h"
#include "support/environment.h"
#include "support/gs_memory_draw_twin.h"
#include "support/recording_gpu_device.h"

void drawSampleAtScale2(const Prim& prim, u32 sx, u32 sy);  // gs_memory_scale2.cpp

namespace {

using namespace testing_support;

void drawSampleAtScale1(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }

// A renderer on a host device with the twin, its GS memory and palettes
// filled as the CPU renderer's.
struct HostRenderer {
  HostGpuDevice* device;
  std::unique_ptr<GsGpu> gpu;

  // Scales 1 and 2, whose twins the tests compile.
  HostRenderer(int scale, const Gs& cpu, const ClutTable& clut) {
    auto owned = std::make_unique<HostGpuDevice>();
    device = owned.get();
    addGsMemoryDrawTwin(*device, scale, scale == 2 ? drawSampleAtScale2 : drawSampleAtScale1);
    gpu = std::make_unique<GsGpu>(std::move(owned));
    std::string error;
    EXPECT_TRUE(gpu->init(nullptr, scale, error)) << error;
    const std::span<u32> memory = device->as<u32>(gpu->impl().gsMemory.buffer);
    for (int layer = 0; layer < scale * scale; ++layer)
      std::memcpy(memory.data() + u64(layer) * kGsMemoryWords, cpu.memory.words(), kGsMemoryBytes);
    const std::span<u32> cluts = device->as<u32>(gpu->impl().cluts.buffer);
    std::copy(clut.begin(), clut.end(), cluts.begin() + kSlot * GsGpu::Impl::kPaletteEntries);
  }

  std::span<const u32> layer(int index) {
    return device->as<const u32>(gpu->impl().gsMemory.buffer).subspan(u64(index) * kGsMemoryWords, kGsMemoryWords);
  }
};

size_t differingWords(std::span<const u32> a, const u32* b) {
  size_t n = 0;
  for (size_t w = 0; w < a.size(); ++w) n += a[w] != b[w];
  return n;
}

TEST(GsGpuDraw, ScenesEqualTheCpuRendererAtScalesOneAndTwo) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  Rng rng(91);
  for (int scale : {1, 2}) {
    TexturedPrimitive textured(kPsmT8, 0, 1);
    Gs& cpu = *textured.gs;
    fillMemory(cpu, 92);
    std::vector<GsPrimitive> scene = exactScene(rng, 60, textured.clut);
    // Textures of up to 64 x 64 texels at 2 MiB, apart from what the scene
    // draws: the other samples of a drawn pixel may differ at scale 2, and a
    // texel is read from the sample its coordinate falls in.
    for (GsPrimitive& p : scene) {
      p.tbp = 8192;
      p.tbw = std::min(p.tbw, 2u);
      p.tw = std::min(p.tw, 64);
      p.th = std::min(p.th, 64);
      p.wms &= 1;
      p.wmt &= 1;
      setUpTexelFetch(p);  // as the draw state's decoding does after these fields
    }
    GsRecords records;
    records.streamed = false;
    records.assign(scene.begin(), scene.end());
    HostRenderer host(scale, cpu, textured.clut);
    for (const GsPrimitive& p : scene) cpu.drawRecord(p, BandRows::all());
    host.gpu->draw(records);
    EXPECT_EQ(differingWords(host.layer(0), cpu.memory.words()), 0u) << "scale " << scale;
    EXPECT_EQ(host.gpu->impl().gsMemoryDraws, 1u);
  }
}

// One call per chunk, with the GS-memory programs, records and memory bound,
// and everything unbound after it.
TEST(GsGpuDraw, OneDrawCallWithItsBindings) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  DeviceLog log;
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 2, error)) << error;
  const GsGpu::Impl& impl = gpu.impl();
  const GsRecords records = spriteRecords({}, 2);
  const size_t start = log.calls.size();
  gpu.draw(records);
  std::vector<std::string> calls(log.calls.begin() + static_cast<std::ptrdiff_t>(start), log.calls.end());
  auto has = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("draw "); }), 1);
  EXPECT_TRUE(has("draw 12 from 0")) << fmt::format("{}", fmt::join(calls, "\n"));
  EXPECT_TRUE(has("viewport 0 0 4096 4096"));
  EXPECT_TRUE(has(fmt::format("bind program ps {}", impl.program(GsGpuProgram::kGsMemoryPixel))));
  EXPECT_TRUE(has(fmt::format("bind program vs {}", impl.program(GsGpuProgram::kGsMemoryVertex))));
  EXPECT_TRUE(has(fmt::format("bind resources ps 0: {} {} {}", impl.prims.view(), impl.swizzle.shaderResource,
                              impl.cluts.shaderResource)));
  EXPECT_TRUE(has("bind resources ps 0: 0 0 0"));
  EXPECT_EQ(calls.back(), "bind resources ps 0: 0 0 0");
  EXPECT_EQ(impl.gsMemoryDraws, 1u);
}

// After a draw the pages it wrote are drawn and their versions raised; the
// depth pages of a test that never writes and the texture's pages are not.
TEST(GsGpuDraw, WrittenPagesAreDrawnAndNewer) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  DeviceLog log;
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  DrawRegisters r;
  r.frame = {0, 1, kPsmCt32, 0};                  // page 0
  r.zbuf = {100, kPsmZ32, 1};                     // page 100, not written
  r.test.zte = 1;
  r.test.ztst = 2;
  r.prim = kPrimTme | kPrimFst;
  r.tex0 = u64{200 * 32} | u64{1} << 14 | u64{4} << 26 | u64{4} << 30;  // page 200, 16 x 16
  gpu.draw(spriteRecords(r));
  const GsPageCoherence& pages = gpu.impl().pages;
  EXPECT_TRUE(pages.drawnPages().test(0));
  EXPECT_FALSE(pages.drawnPages().test(100));
  EXPECT_FALSE(pages.drawnPages().test(200));
  EXPECT_GT(pages.blockVersion(0), 0u);
  EXPECT_EQ(pages.blockVersion(100 * 32), 0u);
  EXPECT_EQ(pages.blockVersion(200 * 32), 0u);
}

// The card's time on a draw is busy time: with a window the timing runs, and
// a draw that takes the device 3 ms shows as 3 ms once its frame is read,
// eight frames later. Nothing else in those frames takes time.
TEST(GsGpuDraw, TheCardsTimeOnADrawIsBusyTime) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  constexpr u64 kDrawTicks = 3'000'000;  // 3 ms of the device's 1 GHz clock
  auto owned = std::make_unique<HostGpuDevice>();
  HostGpuDevice& device = *owned;
  device.addTwin(GsGpuProgram::kGsMemoryPixel, 1, [](HostGpuDevice& d, const HostWork&) { d.ticks += kDrawTicks; });
  GsGpu gpu(std::move(owned));
  int window = 0;
  std::string error;
  ASSERT_TRUE(gpu.init(&window, 1, error)) << error;
  gpu.draw(spriteRecords());
  for (u32 frame = 0; frame <= GsGpuTiming::kFrameSlots; ++frame) gpu.frameTiming();
  EXPECT_DOUBLE_EQ(gpu.busySeconds(), 0.003);
}

// A failed append ends the batch: with the vertices' map failing, the
// records streamed already are not drawn.
TEST(GsGpuDraw, AFailedAppendDrawsNothing) {
  const GsMemoryPathForced gsMemoryPath;  // the draws of the GS-memory path
  const GsRecords records = spriteRecords();
  size_t vertexMap = SIZE_MAX;
  {
    DeviceLog probe;
    GsGpu gpu(std::make_unique<RecordingGpuDevice>(probe));
    std::string error;
    ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
    const size_t start = probe.calls.size();
    gpu.draw(records);
    size_t maps = 0;
    for (size_t i = start; i < probe.calls.size() && vertexMap == SIZE_MAX; ++i)
      if (probe.calls[i].starts_with("map ") && ++maps == 2) vertexMap = i;
    ASSERT_NE(vertexMap, SIZE_MAX);
    EXPECT_EQ(probe.count("draw "), 1u);
  }
  DeviceLog log;
  log.failAt = vertexMap;
  GsGpu gpu(std::make_unique<RecordingGpuDevice>(log));
  std::string error;
  ASSERT_TRUE(gpu.init(nullptr, 1, error)) << error;
  gpu.draw(records);
  EXPECT_TRUE(log.calls[vertexMap].starts_with("map ")) << log.calls[vertexMap];
  EXPECT_EQ(log.count("draw "), 0u);
  EXPECT_EQ(gpu.impl().gsMemoryDraws, 0u);
}

}  // namespace
