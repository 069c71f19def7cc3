// Normal-mode transfers of the sink channels, the channels that move nothing,
// the modes that are not supported, and the reach of a run.
#include <gtest/gtest.h>

#include "support/dma_recorders.h"

using testing_support::DmaBench;
using testing_support::RecordingSink;

namespace {

constexpr u32 kNormalStart = DmaBench::kChcrStart;

}  // namespace

TEST(DmacNormal, SendsQwcQuadwordsAtMadrAndFinishes) {
  DmaBench b;
  b.putQword(0x00100000, 0x1111, 0xAAAA);
  b.putQword(0x00100010, 0x2222, 0xBBBB);
  b.putQword(0x00100020, 0x3333, 0xCCCC);
  // Bits 25-30 do not matter for RAM; bit 31 would select the scratchpad.
  b.setReg(dma::kGif, 0x10, 0x32100000);
  b.setReg(dma::kGif, 0x20, 3);
  b.start(dma::kGif, kNormalStart);

  const std::vector<RecordingSink::Event> expected = {
      {RecordingSink::Event::kWrite, {0x1111, 0xAAAA, 0x2222, 0xBBBB, 0x3333, 0xCCCC}},
      {RecordingSink::Event::kFlush, {}},
  };
  EXPECT_EQ(b.sinks[dma::kGif].events, expected);
  EXPECT_EQ(b.reg(dma::kGif, 0x10), 0x32100030u);
  EXPECT_EQ(b.reg(dma::kGif, 0x20), 0u);
  EXPECT_EQ(b.reg(dma::kGif, 0x00) & DmaChcr::kStr, 0u);
  EXPECT_EQ(b.dmac.transfers[dma::kGif], 1u);
  EXPECT_EQ(b.dmac.qwords[dma::kGif], 3u);
  EXPECT_EQ(b.memory.timers.dmacStat, 1u << dma::kGif);
  EXPECT_TRUE(b.dmac.error.empty());
}

TEST(DmacNormal, ZeroQwcStillFinishes) {
  DmaBench b;
  b.memory.timers.dmacStat = 1u << dma::kVif0;  // bits of other channels stay
  b.setReg(dma::kVif1, 0x10, 0x1000);
  b.start(dma::kVif1, kNormalStart);
  EXPECT_EQ(b.sinks[dma::kVif1].events, (std::vector<RecordingSink::Event>{{RecordingSink::Event::kFlush, {}}}));
  EXPECT_EQ(b.dmac.transfers[dma::kVif1], 1u);
  EXPECT_EQ(b.dmac.qwords[dma::kVif1], 0u);
  EXPECT_EQ(b.reg(dma::kVif1, 0x10), 0x1000u);
  EXPECT_EQ(b.memory.timers.dmacStat, (1u << dma::kVif0) | (1u << dma::kVif1));
}

TEST(DmacNormal, ReachesScratchpadAndVuMemory) {
  DmaBench b;
  struct Case {
    u32 madr;
    u32 qwc;
  };
  // The last quadword of the scratchpad, the whole scratchpad, the end of VU1 data.
  const Case cases[] = {{0x80003FF0, 1}, {0x80000000, 0x400}, {0x1100FFE0, 2}};
  for (const Case& c : cases) {
    b.sinks[dma::kVif0].events.clear();
    b.putRun(c.madr, c.qwc, 0x500);
    b.setReg(dma::kVif0, 0x10, c.madr);
    b.setReg(dma::kVif0, 0x20, c.qwc);
    b.start(dma::kVif0, kNormalStart);
    std::vector<u64> lows(c.qwc);
    for (u32 i = 0; i < c.qwc; ++i) lows[i] = 0x500 + i;
    EXPECT_EQ(b.sinks[dma::kVif0].writtenLows(), lows) << std::hex << c.madr;
  }
  EXPECT_TRUE(b.dmac.error.empty()) << b.dmac.error;
}

// A scratchpad run is checked as a whole against the 16 KiB: QWC from the
// game's registers must not carry it past the end of the buffer.
TEST(DmacNormal, ScratchpadOverrunIsTheChannelsFault) {
  DmaBench b;
  b.setReg(dma::kVif1, 0x10, 0x80003F00);
  b.setReg(dma::kVif1, 0x20, 0x11);  // one quadword past the end
  b.start(dma::kVif1, kNormalStart);
  EXPECT_EQ(b.dmac.error, "DMA ch1 reads unmapped 0x80003F00 (17 qwords)");
  EXPECT_EQ(b.sinks[dma::kVif1].writtenLows(), std::vector<u64>{});
  EXPECT_EQ(b.sinks[dma::kVif1].flushes(), 1);
  EXPECT_EQ(b.dmac.qwords[dma::kVif1], 0u);
  EXPECT_TRUE(b.dStat(dma::kVif1));
  EXPECT_EQ(b.reg(dma::kVif1, 0x00) & DmaChcr::kStr, 0u);

  // The largest QWC from the scratchpad's start.
  b.setReg(dma::kGif, 0x10, 0x80000000);
  b.setReg(dma::kGif, 0x20, 0xFFFF);
  b.start(dma::kGif, kNormalStart);
  EXPECT_TRUE(b.sinks[dma::kGif].writtenLows().empty());
  EXPECT_EQ(b.dmac.error, "DMA ch1 reads unmapped 0x80003F00 (17 qwords)");  // the first fault stays
}

TEST(DmacNormal, UnmappedRunsAreSkipped) {
  DmaBench b;
  struct Case {
    u32 madr;
    u32 qwc;
    const char* error;
  };
  const Case cases[] = {
      // A run that crosses the end of RAM.
      {0x01FFFFF0, 2, "DMA ch0 reads unmapped 0x01FFFFF0 (2 qwords)"},
      // A run that leaves VU memory.
      {0x1100FFF0, 2, "DMA ch0 reads unmapped 0x1100FFF0 (2 qwords)"},
  };
  for (const Case& c : cases) {
    b.dmac.error.clear();
    b.setReg(dma::kVif0, 0x10, c.madr);
    b.setReg(dma::kVif0, 0x20, c.qwc);
    b.start(dma::kVif0, kNormalStart);
    EXPECT_EQ(b.dmac.error, c.error);
  }
  EXPECT_TRUE(b.sinks[dma::kVif0].writtenLows().empty());
  EXPECT_EQ(b.dmac.transfers[dma::kVif0], 2u);
}

TEST(DmacNormal, SifChannelsFinishAtOnce) {
  DmaBench b;
  for (int ch : {dma::kSif0, dma::kSif1, dma::kSif2}) {
    b.setReg(ch, 0x10, 0x00200000);
    b.setReg(ch, 0x20, 8);
    b.setReg(ch, 0x30, 0x00300000);
    b.start(ch, kNormalStart | DmaBench::kChain);
    EXPECT_EQ(b.reg(ch, 0x00) & DmaChcr::kStr, 0u) << ch;
    EXPECT_EQ(b.reg(ch, 0x10), 0x00200000u) << ch;
    EXPECT_EQ(b.reg(ch, 0x20), 8u) << ch;
    EXPECT_EQ(b.reg(ch, 0x30), 0x00300000u) << ch;
    EXPECT_EQ(b.dmac.transfers[ch], 1u) << ch;
    EXPECT_EQ(b.dmac.qwords[ch], 0u) << ch;
  }
  EXPECT_EQ(b.memory.timers.dmacStat, 0xE0u);
  EXPECT_TRUE(b.dmac.error.empty());
}

TEST(DmacNormal, ModesThatAreNotSupported) {
  struct Case {
    int channel;
    u32 chcr;
    const char* error;
  };
  const Case cases[] = {
      {dma::kVif0, DmaChcr::kStr | DmaBench::kInterleave | DmaChcr::kDir, "DMA ch0 mode 2 dir 1 not supported"},
      {dma::kGif, DmaChcr::kStr | DmaBench::kChain, "DMA ch2 mode 1 dir 0 not supported"},
      {dma::kVif1, DmaChcr::kStr | 3u << 2, "DMA ch1 mode 3 dir 0 not supported"},
  };
  DmaBench b;
  for (const Case& c : cases) {
    b.dmac.error.clear();
    b.setReg(c.channel, 0x20, 2);
    b.start(c.channel, c.chcr);
    EXPECT_EQ(b.dmac.error, c.error);
    EXPECT_TRUE(b.dStat(c.channel));
    EXPECT_EQ(b.sinks[c.channel].events, (std::vector<RecordingSink::Event>{{RecordingSink::Event::kFlush, {}}}));
  }
}
