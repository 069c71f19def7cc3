// The pixel scene's R5900 program through the whole graphics side with the
// graphics-card renderer chosen: its textures and CLUT uploaded, its draws
// kicked and drawn on the hardware path and the GS-memory path of the test
// kit's host device (the twins of the transfer, palette, picture, surface and
// both paths' pixel programs). The renderer's GS
// memory, read back, equals what the CPU renderer leaves word for word, in
// the 32-bit and the 16-bit frame, and so does the captured picture. At
// render scale 2 each pixel's top-left sample lies in layer 0, GS memory at
// 1x: the picture captured from it is the CPU renderer's; both are written
// as BMP files, which CTest compares again with ImageMagick
// (VELMIRE_CARD_SCENE_DIR names the folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gs/frame_bmp.h"
#include "gs/gpu/card_twins.h"
#include "gs/gpu/gs_gpu.h"
#include "gs/gpu/gs_gpu_impl.h"
#include "support/environment.h"
#include "support/gs_memory_draw_twin.h"
#include "support/pixel_scene_machine.h"
#include "support/temp_dir.h"

// Last: the scene's C header defines short macro names.
#include "fixtures/gs/pixel_scene.h"

void drawSampleAtScale2(const Prim& prim, u32 sx, u32 sy);  // gs_memory_scale2.cpp

namespace {

using namespace testing_support;

void drawSample(const Prim& prim, u32 sx, u32 sy) { shader::drawSample(prim, sx, sy); }

// The scene's machine whose GS draws on the renderer over the host device,
// at render scale 1 or 2.
struct CardSceneMachine : PixelSceneMachine {
  explicit CardSceneMachine(int scale = 1) : PixelSceneMachine(1, SCENE_MODE_ADDRESS) {
    graphics.gs.makeRenderer = [scale] {
      auto device = std::make_unique<HostGpuDevice>();
      if (scale == 2) {
        addTransferTwinsAtScale2(*device);
        addGsMemoryDrawTwin(*device, scale, drawSampleAtScale2);
      } else {
        addTransferTwinsAtScale1(*device);
        addSurfaceTwinsAtScale1(*device);
        addHardwareTwinsAtScale1(*device);
        addDecoderTwinAtScale1(*device);
        addGsMemoryDrawTwin(*device, scale, drawSample);
      }
      return std::make_unique<GsGpu>(std::move(device));
    };
    // The hardware path's programs have twins at 1x only: at 2x the renderer
    // starts with VELMIRE_GSMEM set.
    std::optional<GsMemoryPathForced> forced;
    if (scale == 2) forced.emplace();
    std::string error;
    EXPECT_TRUE(graphics.useGpu(nullptr, scale, error)) << error;
  }

  // Draws went down the GS-memory path, none on the CPU.
  void expectDrawnOnTheCard() {
    EXPECT_GT(static_cast<GsGpu*>(graphics.gs.renderer())->impl().gsMemoryDraws, 0u);
    EXPECT_EQ(graphics.gs.pixelCount, 0u);
  }
};

// The scene run in one frame format on both machines; the pictures they
// capture (the card's at 1x), which must be equal and of the scene's size.
struct ScenePictures {
  std::vector<u32> cpu, card;
};
ScenePictures runScene(PixelSceneMachine& cpu, CardSceneMachine& card, bool sixteen) {
  const char* name = sixteen ? "psmct16s" : "psmct32";
  cpu.run(sixteen);
  card.run(sixteen);
  // The capture finishes the drawing, as a frame dump does.
  ScenePictures pictures;
  u32 cpuWidth = 0, cpuHeight = 0, cardWidth = 0, cardHeight = 0;
  EXPECT_TRUE(cpu.graphics.gs.captureFrame(pictures.cpu, cpuWidth, cpuHeight)) << name;
  EXPECT_TRUE(card.graphics.gs.captureFrame(pictures.card, cardWidth, cardHeight)) << name;
  EXPECT_EQ(cardWidth, u32{SCENE_WIDTH}) << name;
  EXPECT_EQ(cardHeight, u32{SCENE_HEIGHT}) << name;
  EXPECT_EQ(pictures.card, pictures.cpu) << name;
  return pictures;
}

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
    runScene(cpu, card, sixteen);
    std::vector<u32> memory(kGsMemoryWords);
    ASSERT_TRUE(card.graphics.gs.renderer()->readGsMemory(memory)) << name;
    EXPECT_EQ(reportDiffering(memory, cpu.graphics.gs.memory.words(), name), 0u) << name;
  }
  card.expectDrawnOnTheCard();
  // At 1x the hardware path drew too.
  EXPECT_GT(static_cast<GsGpu*>(card.graphics.gs.renderer())->impl().hardwareDraws, 0u);
  EXPECT_GT(cpu.graphics.gs.pixelCount, 0u);
}

std::filesystem::path pictureDir(TempDir& temporary) {
  const char* named = std::getenv("VELMIRE_CARD_SCENE_DIR");
  const std::filesystem::path dir = named != nullptr ? std::filesystem::path(named) : temporary.path();
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(GsGpuSceneAtScale2, TopLeftSamplesAreTheCpuRenderersPicture) {
  PixelSceneMachine cpu(2, SCENE_MODE_ADDRESS);
  CardSceneMachine card(2);
  ASSERT_NE(card.graphics.gs.renderer(), nullptr);
  ASSERT_EQ(card.graphics.gs.renderer()->scale(), 2);
  TempDir temporary;
  const std::filesystem::path dir = pictureDir(temporary);
  for (const bool sixteen : {false, true}) {
    const std::string name = sixteen ? "psmct16s" : "psmct32";
    const ScenePictures pictures = runScene(cpu, card, sixteen);
    std::ofstream(dir / (name + "-cpu.bmp"), std::ios::binary) << frameBmp(pictures.cpu, SCENE_WIDTH, SCENE_HEIGHT);
    std::ofstream(dir / (name + "-scale2.bmp"), std::ios::binary) << frameBmp(pictures.card, SCENE_WIDTH, SCENE_HEIGHT);
  }
  card.expectDrawnOnTheCard();
}

}  // namespace
