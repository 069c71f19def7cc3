#pragma once
// The pixel scene's R5900 program (fixtures/gs/pixel_scene.c) run on an EE
// with the graphics side: it uploads its textures and CLUT and sends every
// draw through the GIF DMA channel, into the 32-bit or the 16-bit frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ee/elf_loader.h"
#include "gs/graphics.h"
#include "support/ee_machine.h"

namespace testing_support {

struct PixelSceneMachine {
  // `modeAddress`: the word the program reads, 1 for the 16-bit frame.
  PixelSceneMachine(unsigned workers, u32 modeAddress) : modeAddress_(modeAddress) {
    m.mem.graphics = &graphics;
    graphics.gs.workers().requestedWorkers = workers;
    std::ifstream in(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "gs-pixel-scene.elf", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Draws the scene into the 32-bit or the 16-bit frame and shows it.
  void run(bool sixteen) {
    ElfImage image;
    std::string error;
    ASSERT_TRUE(loadElf(file, m.mem, image, error)) << error;
    m.mem.write<u32>(modeAddress_, sixteen ? 1 : 0);
    m.clear();
    m.jumpTo(image.entry);
    for (int steps = 0; steps < 2'000'000 && m.cpu.stopReason == StopReason::kRunning; ++steps) m.step();
    ASSERT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
    graphics.drain();
    EXPECT_EQ(graphics.dmac.error, "");
  }

  EeMachine m;
  Graphics graphics{m.mem};
  std::vector<u8> file;

private:
  u32 modeAddress_;
};

}  // namespace testing_support
