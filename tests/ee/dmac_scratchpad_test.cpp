// The scratchpad channels: 8 (scratchpad to memory) and 9 (memory to
// scratchpad) in normal and chain mode.
#include <gtest/gtest.h>

#include "support/dma_recorders.h"

using testing_support::DmaBench;
using testing_support::dmaTag;

namespace {

constexpr u32 kSpr = 0x80000000;  // DMA address of scratchpad offset 0

u64 sprLow(DmaBench& b, u32 offset) { return b.lowAt(kSpr | offset); }

}  // namespace

TEST(DmacScratchpad, NormalModeBothWaysWithSadrWrapping) {
  DmaBench b;
  b.putRun(0x2000, 3, 0x20);
  b.setReg(dma::kSprTo, 0x10, 0x2000);
  b.setReg(dma::kSprTo, 0x20, 3);
  b.setReg(dma::kSprTo, 0x80, 0x3FE0);
  b.start(dma::kSprTo, DmaChcr::kStr);
  EXPECT_EQ(sprLow(b, 0x3FE0), 0x20u);
  EXPECT_EQ(sprLow(b, 0x3FF0), 0x21u);
  EXPECT_EQ(sprLow(b, 0x0000), 0x22u);
  EXPECT_EQ(b.reg(dma::kSprTo, 0x10), 0x2030u);
  EXPECT_EQ(b.reg(dma::kSprTo, 0x80), 0x0010u);
  EXPECT_EQ(b.reg(dma::kSprTo, 0x20), 0u);
  EXPECT_EQ(b.dmac.qwords[dma::kSprTo], 3u);

  b.setReg(dma::kSprFrom, 0x10, 0x9000);
  b.setReg(dma::kSprFrom, 0x20, 3);
  b.setReg(dma::kSprFrom, 0x80, 0x3FF0);
  b.start(dma::kSprFrom, DmaChcr::kStr);
  EXPECT_EQ(b.lowAt(0x9000), 0x21u);
  EXPECT_EQ(b.lowAt(0x9010), 0x22u);
  EXPECT_EQ(b.lowAt(0x9020), 0u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x10), 0x9030u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x0020u);
  EXPECT_EQ(b.dmac.qwords[dma::kSprFrom], 3u);

  for (int ch : {dma::kSprFrom, dma::kSprTo}) {
    EXPECT_EQ(b.reg(ch, 0x00) & DmaChcr::kStr, 0u);
    EXPECT_EQ(b.dmac.transfers[ch], 1u);
  }
  EXPECT_EQ(b.memory.timers.dmacStat, 0x300u);
  EXPECT_TRUE(b.dmac.error.empty());
}

// Channel 9 walks its chain in memory; with TTE each whole tag quadword is
// copied into the scratchpad ahead of its data.
TEST(DmacScratchpad, ToScratchpadChainCopiesTagsWithTte) {
  const u64 tags[] = {dmaTag(DmaTagId::kCnt, 1), dmaTag(DmaTagId::kRef, 2, 0x6000), dmaTag(DmaTagId::kEnd, 1)};
  for (bool tte : {false, true}) {
    DmaBench b;
    b.putQword(0x2000, 0x20);  // QWC left from before the chain
    b.putQword(0x1000, tags[0], 0xA0);
    b.putQword(0x1010, 0x10);
    b.putQword(0x1020, tags[1], 0xA1);
    b.putRun(0x6000, 2, 0x60);
    b.putQword(0x1030, tags[2], 0xA2);
    b.putQword(0x1040, 0x40);
    b.putQword(0x1050, dmaTag(DmaTagId::kEnd, 1));  // past the end: never read
    b.setReg(dma::kSprTo, 0x10, 0x2000);
    b.setReg(dma::kSprTo, 0x20, 1);
    b.setReg(dma::kSprTo, 0x30, 0x1000);
    b.setReg(dma::kSprTo, 0x80, 0x100);
    b.start(dma::kSprTo, DmaChcr::kStr | DmaBench::kChain | (tte ? DmaChcr::kTte : 0));

    std::vector<u64> expected = tte ? std::vector<u64>{0x20, tags[0], 0x10, tags[1], 0x60, 0x61, tags[2], 0x40}
                                    : std::vector<u64>{0x20, 0x10, 0x60, 0x61, 0x40};
    std::vector<u64> got;
    for (u32 i = 0; i < expected.size() + 1; ++i) got.push_back(sprLow(b, 0x100 + i * 16));
    expected.push_back(0);
    EXPECT_EQ(got, expected) << "tte " << tte;
    if (tte) {
      EXPECT_EQ(b.highAt(kSpr | 0x110), 0xA0u);  // the tag's upper half came along
    }
    EXPECT_EQ(b.reg(dma::kSprTo, 0x80), 0x100u + (expected.size() - 1) * 16);
    EXPECT_EQ(b.reg(dma::kSprTo, 0x30), 0x1050u);
    EXPECT_EQ(b.reg(dma::kSprTo, 0x20), 0u);
    EXPECT_EQ(b.dmac.qwords[dma::kSprTo], 5u);
    EXPECT_TRUE(b.dStat(dma::kSprTo));
    EXPECT_TRUE(b.dmac.error.empty());
  }
}

// Channel 8 reads its tags from the scratchpad itself, each followed by its
// data; ADDR cannot point back into the scratchpad.
TEST(DmacScratchpad, FromScratchpadChainReadsTagsFromScratchpad) {
  DmaBench b;
  b.putQword(kSpr | 0x200, dmaTag(DmaTagId::kRef, 2, 0x7000) | u64{1} << 63);
  b.putRun(kSpr | 0x210, 2, 0x70);
  b.putQword(kSpr | 0x230, dmaTag(DmaTagId::kEnd, 1, 0x8000));
  b.putQword(kSpr | 0x240, 0x80);
  b.putQword(kSpr | 0x250, dmaTag(DmaTagId::kEnd, 1, 0x9000));  // past the end
  b.putQword(kSpr | 0x260, 0x90);
  b.setReg(dma::kSprFrom, 0x20, 5);  // chain mode ignores QWC, and clears it
  b.setReg(dma::kSprFrom, 0x80, 0x200);
  b.start(dma::kSprFrom, DmaChcr::kStr | DmaBench::kChain);

  EXPECT_EQ(b.lowAt(0x7000), 0x70u);
  EXPECT_EQ(b.lowAt(0x7010), 0x71u);
  EXPECT_EQ(b.lowAt(0x8000), 0x80u);
  EXPECT_EQ(b.lowAt(0x9000), 0u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x10), 0x8010u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x250u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x20), 0u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x00) >> 28, 7u);
  EXPECT_EQ(b.dmac.qwords[dma::kSprFrom], 3u);
  EXPECT_TRUE(b.dStat(dma::kSprFrom));
}

TEST(DmacScratchpad, FromScratchpadIrqWithTieStops) {
  DmaBench b;
  b.putQword(kSpr, dmaTag(DmaTagId::kCnt, 1, 0x7000, true));
  b.putQword(kSpr | 0x10, 0x70);
  b.putQword(kSpr | 0x20, dmaTag(DmaTagId::kEnd, 1, 0x8000));
  b.putQword(kSpr | 0x30, 0x80);
  b.start(dma::kSprFrom, DmaChcr::kStr | DmaBench::kChain | DmaChcr::kTie);
  EXPECT_EQ(b.lowAt(0x7000), 0x70u);
  EXPECT_EQ(b.lowAt(0x8000), 0u);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x20u);
}

// Chains that never end stop after 1,048,576 tags: channel 8 over a zeroed
// scratchpad (refe tags, which do not end its chain), channel 9 on a next tag
// that points at itself.
TEST(DmacScratchpad, LoopingChainsAreBounded) {
  DmaBench b;
  b.setReg(dma::kSprFrom, 0x80, 0x40);
  b.start(dma::kSprFrom, DmaChcr::kStr | DmaBench::kChain);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x40u);  // 1,048,576 tags of 16 bytes: 1,024 turns of the scratchpad
  EXPECT_TRUE(b.dStat(dma::kSprFrom));

  b.putQword(0x1000, dmaTag(DmaTagId::kNext, 0, 0x1000));
  b.setReg(dma::kSprTo, 0x30, 0x1000);
  b.setReg(dma::kSprTo, 0x80, 0x40);
  b.start(dma::kSprTo, DmaChcr::kStr | DmaBench::kChain | DmaChcr::kTte);
  EXPECT_EQ(b.reg(dma::kSprTo, 0x80), 0x40u);
  EXPECT_EQ(sprLow(b, 0x40), dmaTag(DmaTagId::kNext, 0, 0x1000));
  EXPECT_TRUE(b.dStat(dma::kSprTo));
  EXPECT_EQ(b.dmac.transfers[dma::kSprFrom] + b.dmac.transfers[dma::kSprTo], 2u);
  EXPECT_TRUE(b.dmac.error.empty());
}

TEST(DmacScratchpad, OtherModes) {
  DmaBench b;
  b.setReg(dma::kSprFrom, 0x20, 3);
  b.start(dma::kSprFrom, DmaChcr::kStr | DmaBench::kInterleave);
  EXPECT_EQ(b.dmac.error, "SPR DMA ch8 in mode 2");
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x20), 0u);
  EXPECT_EQ(b.dmac.qwords[dma::kSprFrom], 0u);
  EXPECT_TRUE(b.dStat(dma::kSprFrom));
}

// Chains that move 65,535 quadwords at every tag end with a fault before one
// start passes 8,388,608 quadwords (128 whole tags): channel 8 on a cnt tag
// that its own data brings SADR back to, channel 9 on a next tag that points
// at itself.
TEST(DmacScratchpad, TheDataOfOneStartIsBounded) {
  constexpr u64 kMoved = 128 * u64{0xFFFF};
  DmaBench b;
  b.putQword(kSpr, dmaTag(DmaTagId::kCnt, 0xFFFF, 0x100000));
  b.start(dma::kSprFrom, DmaChcr::kStr | DmaBench::kChain);
  EXPECT_EQ(b.dmac.qwords[dma::kSprFrom], kMoved);
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x10u);  // the tag whose data would pass the bound is read
  EXPECT_EQ(b.lowAt(0x100000 + 1023 * 16), dmaTag(DmaTagId::kCnt, 0xFFFF, 0x100000));  // SADR wrapped to the tag
  EXPECT_TRUE(b.dStat(dma::kSprFrom));
  EXPECT_EQ(b.dmac.error, "DMA ch8 moves more than 8388608 qwords in one start");

  DmaBench to;
  to.putQword(0x1000, dmaTag(DmaTagId::kNext, 0xFFFF, 0x1000));
  to.putQword(0x1010, 0x5A);
  to.setReg(dma::kSprTo, 0x30, 0x1000);
  to.start(dma::kSprTo, DmaChcr::kStr | DmaBench::kChain);
  EXPECT_EQ(to.dmac.qwords[dma::kSprTo], kMoved);
  EXPECT_EQ(to.reg(dma::kSprTo, 0x80), 0x3800u);  // each tag's data moves SADR back one quadword
  EXPECT_TRUE(to.dStat(dma::kSprTo));
  EXPECT_EQ(to.dmac.error, "DMA ch9 moves more than 8388608 qwords in one start");
}

// A run is copied in spans; where its memory side leaves RAM it wraps to the
// start of RAM one quadword at a time, as each quadword's address says.
TEST(DmacScratchpad, RunsThatWrapOnBothSidesLandWhereSingleQuadwordsWould) {
  DmaBench b;
  for (u32 i = 0; i < 4; ++i) b.putQword(kSpr | ((0x3FE0 + i * 16) & 0x3FF0), 0x70 + i);
  b.setReg(dma::kSprFrom, 0x10, 0x01FFFFE0);
  b.setReg(dma::kSprFrom, 0x20, 4);
  b.setReg(dma::kSprFrom, 0x80, 0x3FE0);
  b.start(dma::kSprFrom, DmaChcr::kStr);
  const u32 lands[] = {0x01FFFFE0, 0x01FFFFF0, 0x00000000, 0x00000010};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(b.lowAt(lands[i]), 0x70u + i) << i;
  EXPECT_EQ(b.reg(dma::kSprFrom, 0x80), 0x20u);
  EXPECT_EQ(b.dmac.qwords[dma::kSprFrom], 4u);
  EXPECT_TRUE(b.dmac.error.empty());
}
