#include "gs/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ee/memory.h"
#include "support/quiet_gs_renderer.h"

namespace {

constexpr u64 kImrSignal = 1u << 8;
constexpr u64 kImrFinish = 1u << 9;
constexpr u32 kIStatGs = 1u << 0;
constexpr u32 kRegSignal = 0x60;
constexpr u32 kRegFinish = 0x61;

// A GIF packet of one PACKED A+D write.
std::vector<u128> adPacket(u32 reg, u64 value) {
  std::vector<u128> q(2);
  q[0].ud[0] = 1 | (1u << 15) | (u64{1} << 60);  // NLOOP 1, EOP, PACKED, NREG 1
  q[0].ud[1] = 0xE;                              // A+D
  q[1].ud[0] = value;
  q[1].ud[1] = reg;
  return q;
}

struct Hub : testing::Test {
  Memory m;
  Graphics g{m};
  Hub() { m.graphics = &g; }
  void path3(const std::vector<u128>& q) { g.pushVu1Record(Graphics::kGifPath3, 0, q.data(), static_cast<u32>(q.size())); }
  std::vector<WorkThread::Header> openHeaders(const WorkThread& t) {
    std::vector<WorkThread::Header> out;
    for (size_t at = 0; at < t.open.size();) {
      WorkThread::Header h;
      std::memcpy(&h, t.open.data() + at, sizeof(h));
      out.push_back(h);
      at += sizeof(h) + size_t{h.count} * 16;
    }
    return out;
  }
};

TEST_F(Hub, RegisterReadsDrainOnlyWhereGsOrVif1StateIsRead) {
  struct Case {
    unsigned address;
    bool drains;
  };
  const Case cases[] = {
      {0x10003C00, false},  // VIF1_STAT
      {0x10003C20, false},  // VIF1_ERR
      {0x10003C10, true},   // VIF1_FBRST
      {0x10003D00, true},
      {0x12000000, true},   // PMODE
      {0x120000E0, true},   // BGCOLOR
      {0x12001080, true},   // SIGLBLID
      {0x1000A000, false},  // GIF channel CHCR
      {0x1000E000, false},  // D_CTRL
  };
  for (const Case& c : cases) {
    path3(adPacket(kRegSignal, 0));
    const u64 sent = g.vu1Thread.batchesSent();
    u64 value = 0;
    g.ioRead(c.address, value);
    EXPECT_EQ(g.vu1Thread.batchesSent() - sent, c.drains ? 1u : 0u) << std::hex << c.address;
    EXPECT_EQ(g.vu1Thread.open.empty(), c.drains) << std::hex << c.address;
    g.drain();
  }
}

TEST_F(Hub, GsRegisterWritesQueueWithoutWaiting) {
  ASSERT_TRUE(g.ioWrite(0x120000E0, 0x123456));  // BGCOLOR
  EXPECT_EQ(g.vu1Thread.batchesSent(), 0u);
  const auto headers = openHeaders(g.vu1Thread);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].type, Graphics::kGsRegister);
  EXPECT_EQ(headers[0].value, 0x120000E0u);
  EXPECT_EQ(headers[0].data, 0x123456u);
  u64 value = 0;
  ASSERT_TRUE(g.ioRead(0x120000E0, value));  // drains: the GS thread stored it
  EXPECT_EQ(value, 0x123456u);
  EXPECT_EQ(g.gs.privileged[14], 0x123456u);
}

// Stores narrower than a register change only their bytes; loads at an
// offset see the register from that byte on.
TEST_F(Hub, NarrowAccessesReachOnlyTheirBytesOfA64BitRegister) {
  constexpr u32 kDispfb1 = 0x12000070;
  constexpr u32 kSigLblIdAddress = 0x12001080;
  for (const u32 base : {kDispfb1, kSigLblIdAddress}) {
    m.write<u64>(base, 0x1111'2222'3333'4444ull);
    m.write<u32>(base + 4, 0xAAAA'BBBBu);
    m.write<u16>(base + 2, 0xCCCCu);
    m.write<u8>(base + 1, 0xDDu);
    EXPECT_EQ(m.read<u64>(base), 0xAAAA'BBBB'CCCC'DD44ull) << std::hex << base;
    EXPECT_EQ(m.read<u32>(base + 4), 0xAAAA'BBBBu) << std::hex << base;
    EXPECT_EQ(m.read<u32>(base), 0xCCCC'DD44u) << std::hex << base;
    EXPECT_EQ(m.read<u16>(base + 6), 0xAAAAu) << std::hex << base;
  }
  g.drain();
  EXPECT_EQ(g.gs.privileged[7], 0xAAAA'BBBB'CCCC'DD44ull);
}

TEST_F(Hub, SigLblIdReadsAndWritesAfterTheGs) {
  path3(adPacket(kRegSignal, 0xFFFF'FFFF'0000'0042ull));  // SIGNAL id 0x42, all bits
  u64 value = 0;
  ASSERT_TRUE(g.ioRead(0x12001080, value));
  EXPECT_EQ(value & 0xFFFFFFFF, 0x42u);
  ASSERT_TRUE(g.ioWrite(0x12001080, 0x5));
  EXPECT_EQ(g.gs.sigLblId, 0x5u);
}

// The transfer ends through the GIF sink's flush, as the DMA controller does.
TEST_F(Hub, TransferEndRaisesUnmaskedEventsAfterTheThreads) {
  m.timers.gsImr = kImrFinish;  // SIGNAL open, FINISH masked
  const auto signal = adPacket(kRegSignal, 1);
  const auto finish = adPacket(kRegFinish, 0);
  g.gifSink.write(signal.data(), 2);
  g.gifSink.write(finish.data(), 2);
  g.gifSink.flush();
  EXPECT_EQ(g.vu1Thread.batchesSent(), g.vu1Thread.batchesDone());
  EXPECT_EQ(m.timers.gsCsr & 3, 3u);         // both seen
  EXPECT_EQ(m.timers.iStat & kIStatGs, kIStatGs);  // SIGNAL unmasked
  EXPECT_EQ(g.gs.events, 0u);
}

TEST_F(Hub, TransferEndWithBothMaskedDoesNotWait) {
  m.timers.gsImr = kImrSignal | kImrFinish;
  const auto signal = adPacket(kRegSignal, 1);
  g.gifSink.write(signal.data(), 2);
  const u64 waits = g.waitCount;
  g.gifSink.flush();
  EXPECT_EQ(g.vu1Thread.batchesSent(), 1u);  // handed over
  EXPECT_EQ(g.waitCount, waits);
  EXPECT_EQ(m.timers.gsCsr & 3, 0u);  // raised only later
  EXPECT_EQ(m.timers.iStat, 0u);
  // The frame end picks it up by the next frame.
  g.endFrame(false);
  g.endFrame(false);
  EXPECT_EQ(m.timers.gsCsr & 3, 1u);
  EXPECT_EQ(m.timers.iStat, 0u);
}

TEST_F(Hub, ImrWriteRaisesPendingEventsUnderTheOldMask) {
  m.timers.gsImr = kImrFinish;
  const auto finish = adPacket(kRegFinish, 0);
  path3(finish);
  g.vu1Thread.flush();
  m.write<u64>(0x12001010, 0);  // unmask FINISH: the pending one stays masked
  EXPECT_EQ(m.timers.gsCsr & 3, 2u);
  EXPECT_EQ(m.timers.iStat & kIStatGs, 0u);
  EXPECT_EQ(m.timers.gsImr, 0u);

  path3(adPacket(kRegSignal, 0));
  m.write<u64>(0x12001010, kImrSignal | kImrFinish);  // pending SIGNAL raised unmasked
  EXPECT_EQ(m.timers.iStat & kIStatGs, kIStatGs);
}

TEST_F(Hub, FramesKeepTheEmulationAtMostOneFrameAhead) {
  m.timers.gsImr = kImrSignal | kImrFinish;
  g.endFrame(false);  // the first never waits
  EXPECT_EQ(g.framesQueued, 1u);
  for (u64 frame = 1; frame < 20; ++frame) {
    path3(adPacket(kRegSignal, frame));
    g.endFrame(false);
    EXPECT_GE(g.framesDone.load(), frame);  // frame - 1 finished before the call returned
    EXPECT_EQ(g.framesQueued, frame + 1);
  }
  // The SIGNAL of frame 18 came out by the end of frame 19.
  EXPECT_EQ(m.timers.gsCsr & 1, 1u);
}

// The renderer changes only with nothing in flight; without a graphics-card
// renderer (none on Linux) the CPU one keeps drawing and the reason comes back.
TEST_F(Hub, UseGpuDrainsFirstAndReportsWhyTheCpuDraws) {
  g.pushVu1Record(Graphics::kGsRegister, 0x55, nullptr, 0, 0x12000000);
  std::string error;
  EXPECT_FALSE(g.useGpu(nullptr, 2, error));
  EXPECT_EQ(error, "no Direct3D 11 device");
  EXPECT_EQ(g.gs.renderer(), nullptr);
  EXPECT_EQ(g.gs.privileged[0], 0x55u);
  EXPECT_TRUE(g.vu1Thread.open.empty());
}

// A renderer that counts the frame ends it was told of.
struct FrameCountingRenderer final : testing_support::QuietGsRenderer {
  struct Counts {
    int frameEnds = 0;
  };
  explicit FrameCountingRenderer(Counts& counts) : counts_(counts) {}
  void frameTiming() override { ++counts_.frameEnds; }
  Counts& counts_;
};

// Every frame end reaches the renderer, shown or not.
TEST_F(Hub, TheRendererHearsOfEveryFrameEnd) {
  FrameCountingRenderer::Counts counts;
  g.gs.makeRenderer = [&counts] { return std::make_unique<FrameCountingRenderer>(counts); };
  std::string error;
  ASSERT_TRUE(g.useGpu(nullptr, 1, error)) << error;
  g.endFrame(true);
  g.endFrame(false);
  g.endFrame(true);
  g.drain();
  EXPECT_EQ(counts.frameEnds, 3);
}

// The same steps as the destructor: every queued and open record is handled
// before the threads end.
TEST_F(Hub, TeardownFinishesQueuedRecords) {
  m.timers.gsImr = kImrSignal | kImrFinish;
  for (u64 i = 1; i <= 1000; ++i) {
    g.pushVu1Record(Graphics::kGsRegister, i, nullptr, 0, 0x12000000);
    path3(adPacket(kRegSignal, i));
    if (i % 100 == 0) g.vu1Thread.flush();
  }
  g.vu1Thread.stop();
  g.gsThread.stop();
  EXPECT_EQ(g.gs.privileged[0], 1000u);
  EXPECT_EQ(g.gs.signalCount, 1000u);
}

// Four NOPs through the port, a tag of two more through the sink.
TEST_F(Hub, Vif1RecordsReachVif1OnItsThread) {
  const u128 q{};
  m.write128(Memory::kVif1Fifo, &q);
  g.vif1Sink.tag(0x1234);
  EXPECT_EQ(g.vif1.commands, 0u);  // queued, not run
  g.drain();
  EXPECT_EQ(g.vif1.commands, 6u);
  EXPECT_EQ(g.vif1.error, "");
}

TEST_F(Hub, Vif1ChainTagsMakeTagRecordsGifTagsNone) {
  g.gifSink.tag(0x55);
  EXPECT_TRUE(g.vu1Thread.open.empty());
  const u128 q{};
  g.vif1Sink.tag(0x77);
  g.vif1Sink.write(&q, 1);
  const auto headers = openHeaders(g.vu1Thread);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].type, Graphics::kVif1Tag);
  EXPECT_EQ(headers[0].data, 0x77u);
  EXPECT_EQ(headers[1].type, Graphics::kVif1Data);
  g.vu1Thread.open.clear();
}

// XGKICK reads VU1 data memory from quadword `start`.
struct Kick : Hub {
  u128* vu1Data() { return reinterpret_cast<u128*>(m.hostPtr(Graphics::kVu1DataAddress, 16384)); }
  WorkThread::Header kick(u32 start, std::vector<u128>& payload) {
    g.xgkick(start);
    WorkThread::Header h;
    std::memcpy(&h, g.gsThread.open.data(), sizeof(h));
    payload.resize(h.count);
    std::memcpy(payload.data(), g.gsThread.open.data() + sizeof(h), size_t{h.count} * 16);
    g.gsThread.open.clear();
    return h;
  }
};

TEST_F(Kick, PacketWrappingPastTheEndComesInTwoPieces) {
  u128* mem = vu1Data();
  for (u32 i = 0; i < 1024; ++i) mem[i].ud[1] = i;
  // Tag at 1022: PACKED, NLOOP 2, NREG 2, EOP: 4 data quadwords, the last three wrapped.
  mem[1022].ud[0] = 2 | (1u << 15) | (u64{2} << 60);
  std::vector<u128> payload;
  const WorkThread::Header h = kick(1022 + 1024, payload);  // the address wraps too
  EXPECT_EQ(h.type, Graphics::kGifPath1);
  ASSERT_EQ(h.count, 5u);
  const u64 order[] = {1022, 1023, 0, 1, 2};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(payload[i].ud[1], order[i]);
}

TEST_F(Kick, PacketWithoutEopIsCutAtDataMemorySize) {
  u128* mem = vu1Data();
  std::memset(mem, 0, 16384);
  // Every quadword a tag: REGLIST NLOOP 3 NREG 1 (two data quadwords), no EOP.
  for (u32 i = 0; i < 1024; ++i) mem[i].ud[0] = 3 | (u64{1} << 58) | (u64{1} << 60);
  std::vector<u128> payload;
  EXPECT_EQ(kick(5, payload).count, 1024u);
}

TEST_F(Kick, ImageAndNloopZeroTags) {
  u128* mem = vu1Data();
  std::memset(mem, 0, 16384);
  mem[0].ud[0] = 0;                                  // NLOOP 0, no EOP: another tag follows
  mem[1].ud[0] = 4 | (u64{2} << 58);                 // IMAGE, 4 quadwords
  mem[6].ud[0] = 0 | (1u << 15);                     // NLOOP 0 with EOP ends here
  std::vector<u128> payload;
  EXPECT_EQ(kick(0, payload).count, 7u);
}

TEST_F(Hub, UiLayerChainsQueueTheFlagBeforeTheTagData) {
  g.setUiLayerChain(0x80100000, 0x00100200, true);  // KSEG0 start is masked
  ASSERT_TRUE(g.dmac.vif1TagHook);
  g.dmac.vif1TagHook(0x00100000);
  g.dmac.vif1TagHook(0x00100200);
  g.dmac.vif1TagHook(0x00100400);
  auto headers = openHeaders(g.vu1Thread);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].type, Graphics::kUiLayer);
  EXPECT_EQ(headers[0].data, 1u);
  EXPECT_EQ(headers[1].data, 0u);

  // The fifth chain replaces the first.
  for (u32 i = 1; i <= 4; ++i) g.setUiLayerChain(0x200000 + i * 0x100, 0x300000, true);
  g.vu1Thread.open.clear();
  g.dmac.vif1TagHook(0x00100000);
  EXPECT_TRUE(g.vu1Thread.open.empty());
  g.dmac.vif1TagHook(0x00200400);
  EXPECT_EQ(openHeaders(g.vu1Thread).size(), 1u);
}

TEST_F(Hub, UiLayerFollowsTheWideScreenSetting) {
  for (const bool wide : {false, true}) {
    g.isWideScreen = [wide] { return wide; };
    g.pushVu1Record(Graphics::kUiLayer, 1, nullptr, 0);
    g.drain();
    EXPECT_EQ(g.gs.uiLayer, wide);
  }
}

}  // namespace
