// The pixel scene's R5900 program through the whole graphics side with the
// graphics-card renderer chosen: its textures and CLUT uploaded, its draws
// kicked and drawn on the hardware path and the GS-memory path of the test
// kit's host device (the twins of the transfer, palette, picture, surface and
// both paths' pixel programs). The renderer's GS
// memory, read back, equals what the CPU renderer leaves word for word, in
// the 32-bit and the 16-bit frame, and so does the captured picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "support/gs_memory_draw_twin.h"
#include "support/pixel_scene_machine.h"

// Last: the scene's C header defines short macro names.
#include "fixtures/gs/pixel_scene.h"

namespace {

using namespace testing_support;

void drawSample(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }

// The scene's machine whose GS draws on the renderer over the host device.
struct CardSceneMachine : PixelSceneMachine {
  CardSceneMachine() : PixelSceneMachine(1, SCENE_MODE_ADDRESS) {
    graphics.gs.makeRenderer = [] {
      auto device = std::make_unique<HostGpuDevice>();
      addTransferTwinsAtScale1(*device);
      addSurfaceTwinsAtScale1(*device);
      addHardwareTwinsAtScale1(*device);
      addGsMemoryDrawTwin(*device, 1, drawSample);
      return std::make_unique<GsGpu>(std::move(device));
    };
    std::string error;
    EXPECT_TRUE(graphics.useGpu(nullptr, 1, error)) << error;
  }
};

size_t reportDiffering(const std::vector<u32>& drawn, const u32* expected, const char* what) {
  size_t differing = 0;
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i] != expected[i] && ++differing <= 8)
      ADD_FAILURE() << what << " word " << i << std::hex << ": card 0x" << drawn[i] << ", CPU 0x" << expected[i];
  return differing;
}

TEST(GsGpuScene, PixelSceneLeavesTheCpuRenderersMemoryAndPicture) {
  PixelSceneMachine cpu(2, SCENE_MODE_ADDRESS);
  CardSceneMachine card;
  ASSERT_NE(card.graphics.gs.renderer(), nullptr);
  for (const bool sixteen : {false, true}) {
    const char* name = sixteen ? "psmct16s" : "psmct32";
    cpu.run(sixteen);
    card.run(sixteen);
    // The capture finishes the drawing, as a frame dump does.
    std::vector<u32> cpuPicture, cardPicture;
    u32 cpuWidth = 0, cpuHeight = 0, cardWidth = 0, cardHeight = 0;
    ASSERT_TRUE(cpu.graphics.gs.captureFrame(cpuPicture, cpuWidth, cpuHeight)) << name;
    ASSERT_TRUE(card.graphics.gs.captureFrame(cardPicture, cardWidth, cardHeight)) << name;
    EXPECT_EQ(cardWidth, u32{SCENE_WIDTH});
    EXPECT_EQ(cardHeight, u32{SCENE_HEIGHT});
    EXPECT_EQ(cardPicture, cpuPicture) << name;

    std::vector<u32> memory(kGsMemoryWords);
    ASSERT_TRUE(card.graphics.gs.renderer()->readGsMemory(memory)) << name;
    EXPECT_EQ(reportDiffering(memory, cpu.graphics.gs.memory.words(), name), 0u) << name;
  }
  // The draws went down both paths, none on the CPU.
  EXPECT_GT(static_cast<GsGpu*>(card.graphics.gs.renderer())->impl().gsMemoryDraws, 0u);
  EXPECT_GT(static_cast<GsGpu*>(card.graphics.gs.renderer())->impl().hardwareDraws, 0u);
  EXPECT_EQ(card.graphics.gs.pixelCount, 0u);
  EXPECT_GT(cpu.graphics.gs.pixelCount, 0u);
}

}  // namespace
