// An EE program builds a GIF packet in RAM and starts the GIF DMA channel by a
// CHCR write: the GS records what the packet draws and GS memory holds what
// it uploads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ee/elf_loader.h"
#include "gs/graphics.h"
#include "support/ee_machine.h"

namespace {

using namespace testing_support;

const std::filesystem::path kFixtures = VELMIRE_FIXTURE_DIR;

// What tests/fixtures/gs/gif_scene.c uploads at (x, y).
u32 scenePixel(u32 x, u32 y) { return 0xFF00'0000u | (y * 4 + x) * 0x0001'0203u; }

GsVertex vertex(s32 x, s32 y, u32 z, u8 r, u8 g, u8 b, u8 a, u8 fog = 0) {
  GsVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.R = r;
  v.G = g;
  v.B = b;
  v.A = a;
  v.fog = fog;
  return v;
}

TEST(GifDmaFixture, ProgramDrawsAndUploads) {
  EeMachine m;
  Graphics graphics(m.mem);
  m.mem.graphics = &graphics;
  std::vector<GsPrimitive> drawn;
  graphics.gs.drawSink = [&](GsDrawBatch& batch) { batch.records.appendTo(drawn); };

  std::ifstream in(kFixtures / "gs-gif-scene.elf", std::ios::binary);
  const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ElfImage image;
  std::string error;
  ASSERT_TRUE(loadElf(file, m.mem, image, error)) << error;
  m.jumpTo(image.entry);
  for (int steps = 0; steps < 100000 && m.cpu.stopReason == StopReason::kRunning; ++steps) m.step();
  ASSERT_EQ(m.cpu.stopReason, StopReason::kBreak) << m.cpu.stopDetail;
  EXPECT_EQ(m.s.gpr[2].uw[0], 25u);  // quadwords sent
  graphics.drain();
  EXPECT_EQ(graphics.dmac.error, "");
  EXPECT_EQ(graphics.gif.packets, 5u);
  graphics.gs.flushDraws();

  ASSERT_EQ(drawn.size(), 2u);
  const GsPrimitive& sprite = drawn[0];
  EXPECT_EQ(sprite.kind, GsPrimitiveKind::kSprite);
  // XYOFFSET (8, 16 pixels) is subtracted.
  EXPECT_EQ(sprite.v[0], vertex(0, 0, 5, 0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(sprite.v[1], vertex(256, 128, 5, 0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(sprite.fbw, 1u);
  EXPECT_EQ(sprite.sx1, 63);
  EXPECT_EQ(sprite.sy1, 63);
  EXPECT_EQ(sprite.iip, 0);

  const GsPrimitive& triangle = drawn[1];
  EXPECT_EQ(triangle.kind, GsPrimitiveKind::kTriangle);
  EXPECT_EQ(triangle.iip, 1);
  EXPECT_EQ(triangle.v[0], vertex(0, 0, 0x123456, 255, 0, 0, 128, 9));
  EXPECT_EQ(triangle.v[1], vertex(512, 0, 0x123456, 0, 255, 0, 128, 9));
  EXPECT_EQ(triangle.v[2], vertex(0, 512, 0x123456, 0, 0, 255, 128, 9));

  graphics.gs.waitIdle();  // an upload behind a draw is a step for the GS workers
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x)
      EXPECT_EQ(graphics.gs.memory.read(kPsmCt32, 32, 1, static_cast<int>(x), static_cast<int>(y)), scenePixel(x, y))
          << x << "," << y;
  EXPECT_EQ(graphics.gs.memory.read(kPsmCt32, 32, 1, 4, 0), 0u);
}

}  // namespace
