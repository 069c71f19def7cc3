// The IPU channels: the device is started and pulls its input through channel
// 4 or pushes its output through channel 3; the reads and writes end the
// transfer.
#include <gtest/gtest.h>

#include "support/dma_recorders.h"

using testing_support::DmaBench;
using testing_support::dmaTag;
using testing_support::RecordingDevice;

namespace {

constexpr u32 kNormalStart = DmaBench::kChcrStart;
constexpr u32 kChainStart = DmaBench::kChcrStart | DmaBench::kChain;

struct IpuBench : DmaBench {
  IpuBench() {
    dmac.devices[dma::kIpuFrom] = &device;
    dmac.devices[dma::kIpuTo] = &device;
  }
  // Pulls up to capacity quadwords; their low halves.
  std::vector<u64> pull(unsigned capacity) {
    std::vector<u128> buffer(capacity + 1);
    const unsigned n = dmac.readIpuInput(buffer.data(), capacity);
    std::vector<u64> lows;
    for (unsigned i = 0; i < n; ++i) lows.push_back(buffer[i].ud[0]);
    return lows;
  }
  unsigned push(unsigned count, u64 first) {
    std::vector<u128> data(count);
    for (unsigned i = 0; i < count; ++i) data[i].ud[0] = first + i;
    return dmac.writeIpuOutput(data.data(), count);
  }
  bool running(int channel) { return (reg(channel, 0x00) & DmaChcr::kStr) != 0; }

  RecordingDevice device;
};

}  // namespace

TEST(DmacIpu, NormalInputIsPulledByTheDevice) {
  IpuBench b;
  b.putRun(0x3000, 3, 0x30);
  b.setReg(dma::kIpuTo, 0x10, 0x3000);
  b.setReg(dma::kIpuTo, 0x20, 3);
  b.start(dma::kIpuTo, kNormalStart);
  EXPECT_EQ(b.device.starts, std::vector<unsigned>{dma::kIpuTo});
  EXPECT_TRUE(b.running(dma::kIpuTo));
  EXPECT_FALSE(b.dStat(dma::kIpuTo));

  EXPECT_EQ(b.pull(2), (std::vector<u64>{0x30, 0x31}));
  EXPECT_TRUE(b.running(dma::kIpuTo));
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x10), 0x3020u);
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x20), 1u);

  EXPECT_EQ(b.pull(4), std::vector<u64>{0x32});
  EXPECT_FALSE(b.running(dma::kIpuTo));
  EXPECT_TRUE(b.dStat(dma::kIpuTo));
  EXPECT_EQ(b.dmac.transfers[dma::kIpuTo], 1u);
  EXPECT_EQ(b.dmac.qwords[dma::kIpuTo], 3u);

  EXPECT_TRUE(b.pull(4).empty());  // idle channel: nothing more
  EXPECT_EQ(b.dmac.transfers[dma::kIpuTo], 1u);
}

TEST(DmacIpu, DeviceMayPullAsItStarts) {
  IpuBench b;
  std::vector<u64> got;
  b.device.onStart = [&](unsigned) { got = b.pull(8); };
  b.putRun(0x3000, 2, 0x30);
  b.setReg(dma::kIpuTo, 0x10, 0x3000);
  b.setReg(dma::kIpuTo, 0x20, 2);
  b.start(dma::kIpuTo, kNormalStart);
  EXPECT_EQ(got, (std::vector<u64>{0x30, 0x31}));
  EXPECT_FALSE(b.running(dma::kIpuTo));
}

// A chain is read tag by tag as the device asks for input: call and ret use
// the channel's own return stack.
TEST(DmacIpu, ChainInputFollowsTags) {
  IpuBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kCnt, 1));
  b.putQword(0x1010, 0xA);
  b.putQword(0x1020, dmaTag(DmaTagId::kCall, 0, 0x2000));
  b.putQword(0x2000, dmaTag(DmaTagId::kRef, 2, 0x5000));
  b.putRun(0x5000, 2, 0x50);
  b.putQword(0x2010, dmaTag(DmaTagId::kRet, 0));
  b.putQword(0x1030, dmaTag(DmaTagId::kEnd, 1));
  b.putQword(0x1040, 0xE);
  b.putQword(0x1050, dmaTag(DmaTagId::kEnd, 1));  // past the end
  b.putQword(0x1060, 0xBAD);
  b.dmac.channels[dma::kIpuTo].callDepth = 2;  // a start begins with an empty stack
  b.setReg(dma::kIpuTo, 0x30, 0x1000);
  b.start(dma::kIpuTo, kChainStart);
  // The first tag is read at the start.
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x20), 1u);
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x10), 0x1010u);
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x30), 0x1020u);
  EXPECT_EQ(b.dmac.channels[dma::kIpuTo].callDepth, 0);

  EXPECT_EQ(b.pull(2), (std::vector<u64>{0xA, 0x50}));
  EXPECT_EQ(b.dmac.channels[dma::kIpuTo].callDepth, 1);
  EXPECT_EQ(b.dmac.channels[dma::kIpuTo].returnStack[0], 0x1030u);
  EXPECT_TRUE(b.running(dma::kIpuTo));
  EXPECT_EQ(b.pull(10), (std::vector<u64>{0x51, 0xE}));
  EXPECT_FALSE(b.running(dma::kIpuTo));
  EXPECT_EQ(b.dmac.channels[dma::kIpuTo].tagEnd, 1);
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x30), 0x1050u);
  EXPECT_EQ(b.dmac.qwords[dma::kIpuTo], 4u);
  EXPECT_TRUE(b.dStat(dma::kIpuTo));
}

// Restarted with QWC left: the tag ID in CHCR says whether more tags follow.
TEST(DmacIpu, ChainResumesWithItsQwc) {
  struct Case {
    u32 chcrTag;
    std::vector<u64> pulled;
  };
  const Case cases[] = {
      {static_cast<u32>(dmaTag(DmaTagId::kEnd, 0)), {0x30}},
      {static_cast<u32>(dmaTag(DmaTagId::kCnt, 0, 0, true)) | DmaChcr::kTie, {0x30}},
      {static_cast<u32>(dmaTag(DmaTagId::kCnt, 0)), {0x30, 0x40}},
  };
  for (const Case& c : cases) {
    IpuBench b;
    b.putQword(0x3000, 0x30);
    b.putQword(0x4000, dmaTag(DmaTagId::kEnd, 1));
    b.putQword(0x4010, 0x40);
    b.setReg(dma::kIpuTo, 0x10, 0x3000);
    b.setReg(dma::kIpuTo, 0x20, 1);
    b.setReg(dma::kIpuTo, 0x30, 0x4000);
    b.start(dma::kIpuTo, kChainStart | c.chcrTag);
    EXPECT_EQ(b.reg(dma::kIpuTo, 0x30), 0x4000u);  // no tag read at the start
    EXPECT_EQ(b.pull(4), c.pulled);
    EXPECT_FALSE(b.running(dma::kIpuTo));
  }
}

// Tags with QWC 0 move nothing: a self-linked one must not keep the IPU's
// read from returning. After 1,048,576 tags channel 4 finishes normally.
TEST(DmacIpu, LoopingInputChainIsBounded) {
  IpuBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kNext, 0, 0x1000));
  b.setReg(dma::kIpuTo, 0x30, 0x1000);
  b.start(dma::kIpuTo, kChainStart);
  EXPECT_TRUE(b.running(dma::kIpuTo));
  EXPECT_TRUE(b.pull(4).empty());
  EXPECT_FALSE(b.running(dma::kIpuTo));
  EXPECT_TRUE(b.dStat(dma::kIpuTo));
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x30), 0x1000u);
  EXPECT_EQ(b.dmac.transfers[dma::kIpuTo], 1u);
  EXPECT_TRUE(b.dmac.error.empty());
}

// A self-linked next tag with QWC 0xFFFF feeds the same 65,535 quadwords again
// and again: the IPU's pulls end with a fault before one start passes
// 8,388,608 quadwords (128 whole tags).
TEST(DmacIpu, TheInputOfOneStartIsBounded) {
  IpuBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kNext, 0xFFFF, 0x1000));
  b.setReg(dma::kIpuTo, 0x30, 0x1000);
  b.start(dma::kIpuTo, kChainStart);
  constexpr unsigned kCapacity = 0xFFFF;  // one tag's data per pull
  std::vector<u128> buffer(kCapacity);
  u64 pulled = 0;
  for (int call = 0; call < 200 && b.running(dma::kIpuTo); ++call) pulled += b.dmac.readIpuInput(buffer.data(), kCapacity);
  EXPECT_EQ(pulled, 128 * u64{0xFFFF});
  EXPECT_FALSE(b.running(dma::kIpuTo));
  EXPECT_TRUE(b.dStat(dma::kIpuTo));
  EXPECT_EQ(b.dmac.error, "DMA ch4 moves more than 8388608 qwords in one start");
}

TEST(DmacIpu, OutputIsPushedToMadr) {
  IpuBench b;
  b.setReg(dma::kIpuFrom, 0x10, 0x6000);
  b.setReg(dma::kIpuFrom, 0x20, 3);
  b.start(dma::kIpuFrom, DmaChcr::kStr);
  EXPECT_EQ(b.device.starts, std::vector<unsigned>{dma::kIpuFrom});
  EXPECT_EQ(b.push(2, 0x60), 2u);
  EXPECT_TRUE(b.running(dma::kIpuFrom));
  EXPECT_EQ(b.push(4, 0x62), 1u);
  EXPECT_FALSE(b.running(dma::kIpuFrom));
  EXPECT_TRUE(b.dStat(dma::kIpuFrom));
  EXPECT_EQ(b.push(4, 0x70), 0u);
  EXPECT_EQ(b.lowAt(0x6000), 0x60u);
  EXPECT_EQ(b.lowAt(0x6010), 0x61u);
  EXPECT_EQ(b.lowAt(0x6020), 0x62u);
  EXPECT_EQ(b.lowAt(0x6030), 0u);
  EXPECT_EQ(b.reg(dma::kIpuFrom, 0x10), 0x6030u);
  EXPECT_EQ(b.dmac.qwords[dma::kIpuFrom], 3u);
  EXPECT_EQ(b.dmac.transfers[dma::kIpuFrom], 1u);
}

// Runs that are not memory, among them scratchpad runs past its 16 KiB, are
// the channel's fault: nothing is copied and the channel finishes.
TEST(DmacIpu, UnmappedRuns) {
  struct Case {
    int channel;
    u32 madr;
    const char* error;
  };
  const Case cases[] = {
      {dma::kIpuTo, 0x01FFFFF0, "DMA ch4 reads unmapped 0x01FFFFF0"},
      {dma::kIpuTo, 0x80003FF0, "DMA ch4 reads unmapped 0x80003FF0"},
      {dma::kIpuFrom, 0x01FFFFF0, "DMA ch3 writes unmapped 0x01FFFFF0"},
      {dma::kIpuFrom, 0x80003FF0, "DMA ch3 writes unmapped 0x80003FF0"},
  };
  for (const Case& c : cases) {
    IpuBench b;
    b.putQword(0x80003FF0, 0x3F);
    b.setReg(c.channel, 0x10, c.madr);
    b.setReg(c.channel, 0x20, 4);
    b.start(c.channel, c.channel == dma::kIpuTo ? kNormalStart : DmaChcr::kStr);
    if (c.channel == dma::kIpuTo) {
      EXPECT_TRUE(b.pull(4).empty());
    } else {
      EXPECT_EQ(b.push(4, 0x99), 0u);
      EXPECT_EQ(b.lowAt(0x80003FF0), 0x3Fu);
    }
    EXPECT_EQ(b.dmac.error, c.error);
    EXPECT_FALSE(b.running(c.channel));
    EXPECT_TRUE(b.dStat(c.channel));
    EXPECT_EQ(b.dmac.qwords[c.channel], 0u);
  }
}

TEST(DmacIpu, WithoutADeviceTheChannelFinishesAtOnce) {
  DmaBench b;
  b.setReg(dma::kIpuTo, 0x20, 2);
  b.start(dma::kIpuTo, kNormalStart);
  EXPECT_EQ(b.reg(dma::kIpuTo, 0x00) & DmaChcr::kStr, 0u);
  EXPECT_TRUE(b.dStat(dma::kIpuTo));
}
