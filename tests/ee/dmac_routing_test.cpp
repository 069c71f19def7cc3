// The game reaches the DMA controller through the register bus: Memory hands
// the registers to the graphics hub, which owns the controller.
#include <gtest/gtest.h>

#include "gs/graphics.h"
#include "support/dma_recorders.h"

using testing_support::RecordingSink;

TEST(DmacRouting, GameStartsAChannelThroughTheRegisterBus) {
  Memory m;
  Graphics graphics(m);
  m.graphics = &graphics;
  RecordingSink gif;
  graphics.dmac.sinks[dma::kGif] = &gif;
  const u64 data[] = {0x1111, 0x2222, 0x3333, 0x4444};
  std::memcpy(m.hostPtr(0x00200000, sizeof data), data, sizeof data);

  // Registers through the uncached view, as games write them.
  m.write<uint32_t>(0xB000A010, 0x00200000);  // MADR
  m.write<uint32_t>(0xB000A020, 2);           // QWC
  m.write<uint32_t>(0xB000A000, 0x101);       // CHCR: from memory, normal, STR
  EXPECT_EQ(gif.events, (std::vector<RecordingSink::Event>{{RecordingSink::Event::kWrite, {0x1111, 0x2222, 0x3333, 0x4444}},
                                                           {RecordingSink::Event::kFlush, {}}}));
  EXPECT_EQ(m.read<uint32_t>(0xB000A000), 0x001u);  // STR cleared
  EXPECT_EQ(m.read<uint32_t>(0xB000A010), 0x00200020u);
  EXPECT_EQ(m.read<uint32_t>(0xB000A060), 0u);  // an offset without a register
  EXPECT_EQ(m.read<uint32_t>(0xB000E010), 1u << dma::kGif);  // D_STAT
  m.write<uint32_t>(0xB000E010, 1u << dma::kGif);           // writing 1 clears the bit
  EXPECT_EQ(m.read<uint32_t>(0xB000E010), 0u);

  m.write<uint32_t>(0xB000E000, 1);  // D_CTRL
  EXPECT_EQ(graphics.dmac.dCtrl, 1u);
  EXPECT_EQ(m.read<uint32_t>(0xB000E000), 1u);
  EXPECT_EQ(m.unhandledReadStreak, 0u);  // every one of them was answered
  EXPECT_TRUE(m.error.empty());
  EXPECT_TRUE(graphics.dmac.error.empty());
}
