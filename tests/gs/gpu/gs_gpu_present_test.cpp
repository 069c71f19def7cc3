// Presentation on the recording device: the picture read out at the render
// scale, the letterbox viewport, the sampler, the counter's block, the
// resize on a new client size, and the frames that show nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_rate_glyphs.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "gs/gpu/gs_gpu_overlays.h"
#include "gs/gs_display.h"
#include "support/environment.h"
#include "support/recording_gpu_device.h"

namespace {

using testing_support::DeviceLog;
using testing_support::RecordingGpuDevice;

// 640 x 448 is the area size that the picture-texture and dispatch checks below scale.
const DisplayArea kArea{0, 10, 0, 0, 0, 640, 448, false};

// Wraps a recording device whose log collects each device call as a string; the address of window
// serves as the window handle given to init.
struct Presenter {
  DeviceLog log;
  RecordingGpuDevice* device = nullptr;
  std::unique_ptr<GsGpu> gpu;
  int window = 0;

  // Without a window init gets nullptr, so the renderer has nothing to present to; the calls made
  // by init are cleared so that tests see only later calls.
  explicit Presenter(int scale, bool withWindow = true) {
    auto made = std::make_unique<RecordingGpuDevice>(log);
    device = made.get();
    gpu = std::make_unique<GsGpu>(std::move(made));
    std::string error;
    EXPECT_TRUE(gpu->init(withWindow ? &window : nullptr, scale, error)) << error;
    log.calls.clear();
  }
  // The calls of one presented frame.
  std::vector<std::string> present(u32 width, u32 height) {
    // The log reports this client size to the renderer during present.
    log.windowWidth = width;
    log.windowHeight = height;
    log.calls.clear();
    gpu->present(kArea);
    return log.calls;
  }
};

bool has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Each frame sets the letterbox viewport for the picture, then the whole window, then presents as
// its last call.
TEST(GsGpuPresent, LetterboxViewportThenTheWholeWindow) {
  const struct {
    u32 width, height;
    bool wide;
    std::string viewport;
  } cases[] = {
      {1920, 1080, false, "viewport 240 0 1440 1080"},
      {1920, 1080, true, "viewport 0 0 1920 1080"},
      {1000, 1000, true, "viewport 0 219 1000 562"},
  };
  for (const auto& c : cases) {
    Presenter p(1);
    p.gpu->isWideScreen = [&c] { return c.wide; };
    const std::vector<std::string> calls = p.present(c.width, c.height);
    EXPECT_TRUE(has(calls, c.viewport)) << c.viewport;
    EXPECT_TRUE(has(calls, fmt::format("viewport 0 0 {} {}", c.width, c.height)));
    // No frameRateText is set here, so the picture's full-screen triangle is the only draw.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw 3 from 0"), 1) << "no counter";
    EXPECT_TRUE(calls.back().starts_with("present ")) << calls.back();
  }
}

TEST(GsGpuPresent, PictureAtTheScaleAndItsSampler) {
  for (int scale : {1, 2}) {
    Presenter p(scale);
    const std::vector<std::string> calls = p.present(800, 600);
    // The picture texture is scale x the area, read out in groups of 8 x 8.
    EXPECT_EQ(p.log.count(fmt::format("texture {}x{} format 1", 640 * scale, 448 * scale)), 2u) << "picture and staging";
    // Groups of 8 x 8: 640 / 8 = 80 and 448 / 8 = 56, each times the scale.
    EXPECT_TRUE(has(calls, fmt::format("dispatch {} {} 1", 80 * scale, 56 * scale)));
    const size_t sampler = p.log.find("bind sampler ps 0: ");
    ASSERT_NE(sampler, SIZE_MAX);
    // Scale 1 samples with the point sampler and scale 2 with the linear sampler.
    EXPECT_EQ(calls[sampler], fmt::format("bind sampler ps 0: {}",
                                          scale == 1 ? p.gpu->impl().pointSampler : p.gpu->impl().linearSampler));
  }
}

TEST(GsGpuPresent, CounterBlockAndDraw) {
  Presenter p(1);
  int asked = 0;
  // The text is asked for once per presented frame; asked counts the calls.
  p.gpu->frameRateText = [&asked] {
    ++asked;
    return std::string("59/60");
  };
  const std::vector<std::string> calls = p.present(1280, 720);
  EXPECT_EQ(asked, 1);
  // Two draws: the picture, then the counter's block, drawn with the overlay blend.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "draw 3 from 0"), 2);
  EXPECT_TRUE(has(calls, fmt::format("bind blend {}", p.gpu->impl().overlayBlend)));
  GsGpuCounterBlock block;
  // The counter block sits at the start of the constants buffer.
  std::memcpy(&block, p.device->memory(p.gpu->impl().constants).data(), sizeof block);
  EXPECT_EQ(block.cell, 4.0f);
  // At 1280 x 720 the cell is 4, and the block starts 22 cells from the right edge: 1280 - 88 =
  // 1192.
  EXPECT_EQ(block.originX, 1280.0f - 22 * 4);
  EXPECT_EQ(block.count, 5u);
  EXPECT_EQ(block.glyphs[2], fpsGlyph('/'));
}

TEST(GsGpuPresent, ResizesOnlyWhenTheClientSizeChanges) {
  Presenter p(1);
  // The first frame resizes the swap chain to the client size, a repeated size does not, and a new
  // size resizes again.
  EXPECT_TRUE(has(p.present(800, 600), fmt::format("resize {} 800x600", p.gpu->impl().swapChain)));
  const std::vector<std::string> same = p.present(800, 600);
  EXPECT_EQ(std::count_if(same.begin(), same.end(), [](const std::string& c) { return c.starts_with("resize"); }), 0);
  EXPECT_TRUE(has(p.present(1024, 768), fmt::format("resize {} 1024x768", p.gpu->impl().swapChain)));
}

TEST(GsGpuPresent, NothingShownWithoutAClientAreaOrSwapChain) {
  Presenter p(1);
  // A client area of zero width skips the present call.
  const std::vector<std::string> calls = p.present(0, 480);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("present"); }), 0);
  Presenter headless(1, false);
  int asked = 0;
  headless.gpu->frameRateText = [&asked] {
    ++asked;
    return std::string("1/1");
  };
  // Headless, a frame records no calls and never asks for the counter's text.
  EXPECT_TRUE(headless.present(800, 600).empty());
  EXPECT_EQ(asked, 0) << "no frame presented, none counted";
}

}  // namespace
