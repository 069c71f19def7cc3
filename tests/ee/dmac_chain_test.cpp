// Source-chain transfers of the sink channels: every tag kind, the call stack,
// tag transfer, IRQ with TIE, the VIF1 chain-tag hook and the walk's bound.
#include <gtest/gtest.h>

#include "support/dma_recorders.h"

using testing_support::DmaBench;
using testing_support::dmaTag;
using testing_support::RecordingSink;
using Event = RecordingSink::Event;

namespace {

constexpr u32 kChainStart = DmaChcr::kStr | DmaBench::kChain | DmaChcr::kDir;

// A bench whose VIF1 chain-tag hook keeps the tag addresses.
struct ChainBench : DmaBench {
  ChainBench() {
    dmac.vif1TagHook = [this](u32 tadr) { hookTadrs.push_back(tadr); };
  }
  void startChain(int channel, u32 tadr, u32 extraChcr = 0) {
    setReg(channel, 0x30, tadr);
    start(channel, kChainStart | extraChcr);
  }
  std::vector<u32> hookTadrs;
};

}  // namespace

TEST(DmacChain, TagFields) {
  constexpr DmaTag tag{0x8000'4010'F5AB'1234ull};
  static_assert(tag.qwc() == 0x1234);
  static_assert(tag.id() == DmaTagId::kEnd);
  static_assert(tag.irq());
  static_assert(tag.addr() == 0x80004010);
  static_assert(tag.chcrBits() == 0xF5AB0000);
}

// One tag at 0x1000 with QWC 2 and ADDR 0x5000: the data after the tag holds
// markers 0x100, 0x101, the data at ADDR 0x500, 0x501. A tag that does not end
// the chain finds an end tag with QWC 0 where it points.
TEST(DmacChain, EachTagKind) {
  struct Case {
    DmaTagId id;
    u64 firstMarker;  // 0x100: data after the tag, 0x500: data at ADDR
    u32 tadr;         // TADR after the tag
    bool ends;
  };
  const Case cases[] = {
      {DmaTagId::kRefe, 0x500, 0x1010, true},  {DmaTagId::kCnt, 0x100, 0x1030, false},
      {DmaTagId::kNext, 0x100, 0x5000, false}, {DmaTagId::kRef, 0x500, 0x1010, false},
      {DmaTagId::kRefs, 0x500, 0x1010, false}, {DmaTagId::kCall, 0x100, 0x5000, false},
      {DmaTagId::kRet, 0x100, 0x1000, true},  // empty stack: ends, TADR stays at the ret tag
      {DmaTagId::kEnd, 0x100, 0x1030, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dma::kTagKinds[static_cast<int>(c.id)].name);
    ChainBench b;
    b.putQword(0x1000, dmaTag(c.id, 2, 0x5000));
    b.putRun(0x1010, 2, 0x100);
    b.putRun(0x5000, 2, 0x500);
    if (!c.ends) b.putQword(c.tadr, dmaTag(DmaTagId::kEnd, 0));
    b.setReg(dma::kVif1, 0x10, 0x7770);
    b.startChain(dma::kVif1, 0x1000);

    EXPECT_EQ(b.sinks[dma::kVif1].writtenLows(), (std::vector<u64>{c.firstMarker, c.firstMarker + 1}));
    EXPECT_EQ(b.sinks[dma::kVif1].flushes(), 1);
    std::vector<u32> tags = {0x1000};
    if (!c.ends) tags.push_back(c.tadr);
    EXPECT_EQ(b.hookTadrs, tags);
    EXPECT_EQ(b.reg(dma::kVif1, 0x30), c.ends ? c.tadr : c.tadr + 16);
    EXPECT_EQ(b.reg(dma::kVif1, 0x10), 0x7770u);  // chain tags leave MADR alone
    EXPECT_EQ(b.reg(dma::kVif1, 0x20), 0u);
    EXPECT_EQ(b.reg(dma::kVif1, 0x00) >> 28, c.ends ? static_cast<u32>(c.id) : 7u);
    EXPECT_EQ(b.dmac.qwords[dma::kVif1], 2u);
    EXPECT_TRUE(b.dStat(dma::kVif1));
    EXPECT_TRUE(b.dmac.error.empty()) << b.dmac.error;
  }
}

TEST(DmacChain, IrqWithTieEndsTheChainAfterTheTagsData) {
  for (bool tie : {false, true}) {
    ChainBench b;
    b.putQword(0x1000, dmaTag(DmaTagId::kCnt, 1, 0, true));
    b.putQword(0x1010, 0xA);
    b.putQword(0x1020, dmaTag(DmaTagId::kEnd, 1));
    b.putQword(0x1030, 0xB);
    b.startChain(dma::kGif, 0x1000, tie ? DmaChcr::kTie : 0);
    EXPECT_EQ(b.sinks[dma::kGif].writtenLows(), (tie ? std::vector<u64>{0xA} : std::vector<u64>{0xA, 0xB}));
    EXPECT_EQ(b.reg(dma::kGif, 0x30), tie ? 0x1020u : 0x1040u);
    EXPECT_EQ(b.sinks[dma::kGif].flushes(), 1);
  }
}

// Three nested calls: the third return address is not pushed, so the first
// ret continues after the second call; the third ret meets an empty stack and
// ends the chain, leaving TADR at itself.
TEST(DmacChain, CallStackHoldsTwoReturns) {
  ChainBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kCall, 1, 0x2000));
  b.putQword(0x1010, 0xA);
  b.putQword(0x2000, dmaTag(DmaTagId::kCall, 1, 0x3000));
  b.putQword(0x2010, 0xB);
  b.putQword(0x3000, dmaTag(DmaTagId::kCall, 1, 0x4000));
  b.putQword(0x3010, 0xC);
  b.putQword(0x4000, dmaTag(DmaTagId::kRet, 1));
  b.putQword(0x4010, 0xD);
  b.putQword(0x2020, dmaTag(DmaTagId::kRet, 1));
  b.putQword(0x2030, 0xE);
  b.putQword(0x1020, dmaTag(DmaTagId::kRet, 1));
  b.putQword(0x1030, 0xF);
  b.putQword(0x3020, dmaTag(DmaTagId::kEnd, 1));  // only reached if the third call had been pushed
  b.putQword(0x3030, 0xBAD);
  b.startChain(dma::kVif1, 0x1000);

  EXPECT_EQ(b.sinks[dma::kVif1].writtenLows(), (std::vector<u64>{0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));
  EXPECT_EQ(b.hookTadrs, (std::vector<u32>{0x1000, 0x2000, 0x3000, 0x4000, 0x2020, 0x1020}));
  EXPECT_EQ(b.reg(dma::kVif1, 0x30), 0x1020u);
  // The walk keeps its stack to itself.
  EXPECT_EQ(b.reg(dma::kVif1, 0x40), 0u);
  EXPECT_EQ(b.reg(dma::kVif1, 0x50), 0u);
  EXPECT_EQ(b.dmac.channels[dma::kVif1].callDepth, 0);
  EXPECT_TRUE(b.dmac.error.empty());
}

// With TTE each tag's upper half goes to the sink before the tag's data; CHCR
// bits 16-31 keep the last tag's bits 16-31.
TEST(DmacChain, TagTransferHandsTheUpperHalfToTheSink) {
  for (bool tte : {false, true}) {
    ChainBench b;
    b.putQword(0x1000, dmaTag(DmaTagId::kCnt, 1) | 0x0ABC0000, 0x11111111'22222222);
    b.putQword(0x1010, 0xA, 0xAA);
    b.putQword(0x1020, dmaTag(DmaTagId::kRef, 2, 0x6000), 0x33333333'44444444);
    b.putRun(0x6000, 2, 0x60);
    b.putQword(0x1030, dmaTag(DmaTagId::kEnd, 0) | 0x0C000000, 0x55555555'66666666);
    b.startChain(dma::kVif1, 0x1000, tte ? DmaChcr::kTte : 0);

    std::vector<Event> expected = {
        {Event::kWrite, {0xA, 0xAA}},
        {Event::kWrite, {0x60, 0, 0x61, 0}},
        {Event::kFlush, {}},
    };
    if (tte) {
      expected.insert(expected.begin() + 2, {Event::kTag, {0x55555555'66666666}});
      expected.insert(expected.begin() + 1, {Event::kTag, {0x33333333'44444444}});
      expected.insert(expected.begin(), {Event::kTag, {0x11111111'22222222}});
    }
    EXPECT_EQ(b.sinks[dma::kVif1].events, expected);
    EXPECT_EQ(b.reg(dma::kVif1, 0x00) & 0xFFFF0000, 0x7C000000u);
    EXPECT_EQ(b.dmac.qwords[dma::kVif1], 3u);  // tags are not counted as data
  }
}

// Only VIF1 has the chain-tag hook.
TEST(DmacChain, HookIsForVif1Only) {
  ChainBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kEnd, 0));
  b.startChain(dma::kVif0, 0x1000);
  b.startChain(dma::kGif, 0x1000);
  EXPECT_TRUE(b.hookTadrs.empty());
  b.startChain(dma::kVif1, 0x1000);
  EXPECT_EQ(b.hookTadrs, std::vector<u32>{0x1000});
}

// A channel stopped after a tag resumes with its QWC at MADR; the tag ID left
// in CHCR says whether the chain goes on at TADR.
TEST(DmacChain, ResumesAfterATag) {
  struct Case {
    DmaTagId lastId;
    bool irq;
    u32 chcr;
    std::vector<u64> sent;
  };
  const Case cases[] = {
      {DmaTagId::kCnt, false, 0, {0x30, 0x31, 0x40}},
      {DmaTagId::kEnd, false, 0, {0x30, 0x31}},
      {DmaTagId::kRefe, false, 0, {0x30, 0x31}},
      {DmaTagId::kNext, true, DmaChcr::kTie, {0x30, 0x31}},
      {DmaTagId::kNext, true, 0, {0x30, 0x31, 0x40}},
  };
  for (const Case& c : cases) {
    ChainBench b;
    b.putRun(0x3000, 2, 0x30);
    b.putQword(0x4000, dmaTag(DmaTagId::kEnd, 1));
    b.putQword(0x4010, 0x40);
    b.setReg(dma::kGif, 0x10, 0x3000);
    b.setReg(dma::kGif, 0x20, 2);
    b.setReg(dma::kGif, 0x30, 0x4000);
    const u32 tagBits = static_cast<u32>(dmaTag(c.lastId, 0, 0, c.irq)) & DmaTag::kChcrBits;
    b.start(dma::kGif, kChainStart | c.chcr | tagBits);
    EXPECT_EQ(b.sinks[dma::kGif].writtenLows(), c.sent) << static_cast<int>(c.lastId);
    EXPECT_EQ(b.reg(dma::kGif, 0x10), 0x3020u);
    EXPECT_EQ(b.reg(dma::kGif, 0x20), 0u);
  }
}

TEST(DmacChain, ScratchpadOverrunInAChain) {
  ChainBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kRef, 2, 0x80003FF0));  // the second quadword lies past the end
  b.putQword(0x1010, dmaTag(DmaTagId::kRef, 1, 0x80003FF0));
  b.putQword(0x80003FF0, 0x5F);
  b.putQword(0x1020, dmaTag(DmaTagId::kEnd, 0));
  b.startChain(dma::kVif1, 0x1000);
  EXPECT_EQ(b.dmac.error, "DMA ch1 reads unmapped 0x80003FF0 (2 qwords)");
  EXPECT_EQ(b.sinks[dma::kVif1].writtenLows(), std::vector<u64>{0x5F});
  EXPECT_EQ(b.reg(dma::kVif1, 0x30), 0x1030u);
  EXPECT_TRUE(b.dStat(dma::kVif1));
}

// A next tag that points at itself loops forever: the walk stops after
// 1,048,576 tags and the channel finishes normally.
TEST(DmacChain, LoopingChainIsBounded) {
  ChainBench b;
  b.putQword(0x1000, dmaTag(DmaTagId::kNext, 0, 0x1000));
  b.startChain(dma::kVif1, 0x1000);
  EXPECT_EQ(b.hookTadrs.size(), std::size_t{Dmac::kMaxChainTags});
  EXPECT_EQ(Dmac::kMaxChainTags, 1'048'576u);
  EXPECT_EQ(b.reg(dma::kVif1, 0x30), 0x1000u);
  EXPECT_EQ(b.reg(dma::kVif1, 0x00) & DmaChcr::kStr, 0u);
  EXPECT_EQ(b.sinks[dma::kVif1].events, (std::vector<Event>{{Event::kFlush, {}}}));
  EXPECT_EQ(b.dmac.transfers[dma::kVif1], 1u);
  EXPECT_TRUE(b.dStat(dma::kVif1));
  EXPECT_TRUE(b.dmac.error.empty());
}

// A next tag that points at itself with QWC 0xFFFF hands its 65,535 quadwords
// over at every turn: a start ends with a fault before it passes 8,388,608
// quadwords (128 whole turns), and the next start has the full amount again.
TEST(DmacChain, TheDataOfOneStartIsBounded) {
  ChainBench b;
  testing_support::CountingSink counter;
  b.dmac.sinks[dma::kVif1] = &counter;
  b.putQword(0x1000, dmaTag(DmaTagId::kNext, 0xFFFF, 0x1000));
  constexpr u64 kTurns = 128;
  EXPECT_EQ(Dmac::kMaxStartQwords, 8'388'608u);
  for (int start = 1; start <= 2; ++start) {
    b.startChain(dma::kVif1, 0x1000);
    EXPECT_EQ(counter.qwords, start * kTurns * 0xFFFF);
    EXPECT_EQ(b.dmac.qwords[dma::kVif1], start * kTurns * 0xFFFF);
    EXPECT_EQ(b.hookTadrs.size(), start * (kTurns + 1));  // the tag whose data would pass the bound is read
    EXPECT_EQ(b.reg(dma::kVif1, 0x00) & DmaChcr::kStr, 0u);
    EXPECT_EQ(b.dmac.transfers[dma::kVif1], u64(start));
  }
  EXPECT_TRUE(b.dStat(dma::kVif1));
  EXPECT_EQ(b.dmac.error, "DMA ch1 moves more than 8388608 qwords in one start");
}
