/*
 * Checks how the DMA controller decodes register addresses and what its registers keep. channelOf
 * turns an address into a channel index and an offset within that channel's block, or -1 when no
 * channel owns it. Channel registers are written through the bench and read back with their masks
 * applied, while global registers return the low 32 bits of what was written. A CHCR write without
 * STR leaves the channel idle.
 */
#include <gtest/gtest.h>

#include "support/dma_recorders.h"

using testing_support::DmaBench;

// Each case pairs an address with its channel and offset; -1 marks unowned addresses, such as
// 0x10008100 just past channel 0's block or 0x1000B100 between channels 3 and 4.
TEST(DmacRegisters, ChannelBlocks) {
  struct Case {
    u32 address;
    int channel;
    u32 offset;
  };
  const Case cases[] = {
      {0x10008000, 0, 0x00}, {0x100080FF, 0, 0xFF}, {0x10008100, -1, 0}, {0x10009010, 1, 0x10},
      {0x1000A020, 2, 0x20}, {0x1000B030, 3, 0x30}, {0x1000B400, 4, 0x00}, {0x1000B100, -1, 0},
      {0x1000C000, 5, 0x00}, {0x1000C480, 6, 0x80}, {0x1000C8FC, 7, 0xFC}, {0x1000D000, 8, 0x00},
      {0x1000D480, 9, 0x80}, {0x1000D500, -1, 0},   {0x1000E000, -1, 0},   {0x0000B000, -1, 0},
  };
  for (const Case& c : cases) {
    // Preset to 0xDEAD so a wrong or missing offset shows; it is checked only for owned addresses.
    u32 offset = 0xDEAD;
    EXPECT_EQ(Dmac::channelOf(c.address, offset), c.channel) << std::hex << c.address;
    if (c.channel >= 0) {
      EXPECT_EQ(offset, c.offset) << std::hex << c.address;
    }
  }
}

TEST(DmacRegisters, WriteMasksAndReadBack) {
  struct Case {
    u32 offset;
    u64 written;
    u32 read;
  };
  // CHCR without STR only stores; QWC keeps 16 bits, SADR a quadword offset
  // below 16 KiB; unknown offsets read 0 and drop writes.
  const Case cases[] = {
      {0x00, 0xFFFFFFFF'F0F0FEFFull, 0xF0F0FEFF}, {0x10, 0x1'2345678Full, 0x2345678F},
      {0x20, 0x12345, 0x2345},                    {0x30, 0xCAFEBAB0, 0xCAFEBAB0},
      {0x40, 0x11111111, 0x11111111},             {0x50, 0x22222222, 0x22222222},
      {0x80, 0xFFFFFFFF, 0x3FF0},                 {0x60, 0x1234, 0},
      {0x04, 0x1234, 0},                          {0x90, 0x1234, 0},
  };
  DmaBench b;
  for (const Case& c : cases) {
    b.setReg(dma::kVif1, c.offset, c.written);
    u64 value = 0xDEAD;
    // readRegister answers true even at offsets without a register, which then read 0.
    EXPECT_TRUE(b.dmac.readRegister(0x10009000 + c.offset, value));
    EXPECT_EQ(value, c.read) << std::hex << "offset 0x" << c.offset;
  }
}

TEST(DmacRegisters, GlobalRegistersAndDStat) {
  DmaBench b;
  const u32 globals[] = {0x1000E000, 0x1000E020, 0x1000E030, 0x1000E040, 0x1000E050, 0x1000E060};
  // The 0xAB high half never reads back, so each global keeps only the low 32 bits.
  for (u32 address : globals) EXPECT_TRUE(b.dmac.writeRegister(address, 0xAB000000'00000000ull | address));
  for (u32 address : globals) {
    u64 value = 0;
    EXPECT_TRUE(b.dmac.readRegister(address, value));
    EXPECT_EQ(value, address);
  }
  EXPECT_EQ(b.dmac.dCtrl, 0x1000E000u);
  EXPECT_EQ(b.dmac.dStadr, 0x1000E060u);
  // D_STAT is the EE timers' register; other addresses are nobody's here.
  u64 value = 0;
  for (u32 address : {0x1000E010u, 0x1000E070u, 0x1000F520u, 0x10007000u}) {
    // Both calls return false at these addresses.
    EXPECT_FALSE(b.dmac.readRegister(address, value)) << std::hex << address;
    EXPECT_FALSE(b.dmac.writeRegister(address, 1)) << std::hex << address;
  }
}

TEST(DmacRegisters, ChcrWithoutStrStartsNothing) {
  DmaBench b;
  b.setReg(dma::kGif, 0x20, 4);
  // kDir alone: no STR, so no sink event, no transfer, QWC unchanged and no D_STAT bit.
  b.start(dma::kGif, DmaChcr::kDir);
  EXPECT_TRUE(b.sinks[dma::kGif].events.empty());
  EXPECT_EQ(b.dmac.transfers[dma::kGif], 0u);
  EXPECT_EQ(b.reg(dma::kGif, 0x20), 4u);
  EXPECT_EQ(b.memory.timers.dmacStat, 0u);
}
