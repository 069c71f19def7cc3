// The VIF units inside the graphics hub: fed by the real DMA controller and
// the FIFO ports, VIF1 on the "graphics (VU1)" thread, their register windows
// on the bus, XTOP, XGKICK and DIRECT reaching VIF1 and the GS, and VU0
// micro code written by EE stores.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "ee/memory.h"
#include "gs/graphics.h"
#include "support/dma_recorders.h"
#include "support/vif_stream.h"

namespace {

using testing_support::dmaTag;
using testing_support::VuUnit;
using vifasm::Stream;
using vifasm::Unpack;
using namespace vuasm;

constexpr u32 kChannelBlock[] = {0x10008000, 0x10009000};
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;
constexpr u32 kStartNormal = 0x101;  // STR, from memory
constexpr u32 kStartChain = 0x105;   // STR, chain, from memory
constexpr u32 kTte = 0x40;
constexpr u32 kVif0Registers = 0x10003800;
constexpr u32 kVif1Registers = 0x10003C00;
constexpr u32 kVu0Data = 0x11004000;
constexpr u32 kVu1Data = 0x1100C000;

struct GraphicsVif : testing::Test {
  Memory m;
  Graphics g{m};
  // The EE's VU0 registers, as the machine gives them to VU0.
  std::array<u128, 32> vf{};
  std::array<u32, 32> vi{};
  u128 acc{};

  GraphicsVif() {
    m.graphics = &g;
    vf[0].f[3] = 1.0f;
    g.vu0.setRegs({vf.data(), vi.data(), &acc});
  }
  ~GraphicsVif() override { m.graphics = nullptr; }

  // Quadwords at an EE RAM address; returns the address after them.
  u32 put(u32 address, const std::vector<u128>& q) {
    std::memcpy(m.ram.data() + address, q.data(), q.size() * sizeof(u128));
    return address + static_cast<u32>(q.size() * sizeof(u128));
  }
  u32 putTag(u32 address, u64 tag, u64 upper) {
    u128 q;
    q.ud[0] = tag;
    q.ud[1] = upper;
    return put(address, {q});
  }
  void startNormal(int channel, u32 madr, u32 qwc) {
    m.write<u32>(kChannelBlock[channel] + kMadr, madr);
    m.write<u32>(kChannelBlock[channel] + kQwc, qwc);
    m.write<u32>(kChannelBlock[channel] + kChcr, kStartNormal);
  }
  void startChain(int channel, u32 tadr, u32 extra = 0) {
    m.write<u32>(kChannelBlock[channel] + kTadr, tadr);
    m.write<u32>(kChannelBlock[channel] + kChcr, kStartChain | extra);
  }
  void fifo(u32 port, const Stream& s) {
    for (const u128& q : s.quadwords()) m.write128(port, &q);
  }
  // Reads go through the bus, which drains the graphics threads first for VU1.
  u32 lane(u32 dataBase, u32 q, u32 k) { return m.read<u32>(dataBase + q * 16 + k * 4); }
  u32 reg(u32 address) { return static_cast<u32>(m.read<u64>(address)); }
};

// iaddiu vi1 = value, then store it in lane x of data quadword `q`.
Program storeProgram(u32 codeSize, u32 at, u32 value, u32 q) {
  Program p(codeSize);
  p.at(at, {pair(upper::nop(), lower::iaddiu(1, 0, value)), pair(upper::nop(), lower::isw(kX, 1, static_cast<int32_t>(q), 0)).withE(),
            kNopPair});
  return p;
}

TEST_F(GraphicsVif, Channel0NormalUploadsAndRunsAProgramOnTheEesRegisters) {
  const Program p = storeProgram(VuUnit::kVu0Size, 0, 0x1234, 2);
  Stream s;
  s.add({vifasm::mpg(3, 0)}).addCode(p.bytes(), 0, 3).add({vifasm::mscal(0)});
  const std::vector<u128> q = s.quadwords();
  put(0x3000, q);
  startNormal(0, 0x3000, static_cast<u32>(q.size()));
  EXPECT_EQ(g.vif0.error, "");
  EXPECT_EQ(lane(kVu0Data, 2, 0), 0x1234u);
  EXPECT_EQ(vi[1], 0x1234u);
  EXPECT_EQ(g.vif0.programs, 1u);
  EXPECT_EQ(m.timers.dmacStat & 1, 1u);
}

// Tag transfer: each tag's upper half goes to VIF0 as two words before its data.
TEST_F(GraphicsVif, Channel0ChainWithTagTransfer) {
  const Program p = storeProgram(VuUnit::kVu0Size, 0, 0x777, 5);
  Stream upload;
  upload.add({vifasm::mpg(3, 0)}).addCode(p.bytes(), 0, 3);
  const std::vector<u128> code = upload.quadwords();
  u32 at = putTag(0x4000, dmaTag(DmaTagId::kCnt, static_cast<u32>(code.size())),
                  u64{vifasm::stcycl(2, 1)} << 32 | vifasm::mark(0x99));
  at = put(at, code);
  at = putTag(at, dmaTag(DmaTagId::kEnd, 1), 0);
  put(at, Stream().add({vifasm::mscal(0)}).quadwords());
  startChain(0, 0x4000, kTte);
  EXPECT_EQ(g.vif0.error, "");
  EXPECT_EQ(g.vif0.mark, 0x99u);
  EXPECT_EQ(g.vif0.cl, 2u);
  EXPECT_EQ(lane(kVu0Data, 5, 0), 0x777u);
}

TEST_F(GraphicsVif, Channel1ChainUnpacksAndRunsVu1OnItsThread) {
  // vi1 = data[0].x + 1, stored in data[10].x.
  Program p(VuUnit::kVu1Size);
  p.at(0, {pair(upper::nop(), lower::ilw(kX, 1, 0, 0)), pair(upper::nop(), lower::iaddi(1, 1, 1)),
           pair(upper::nop(), lower::isw(kX, 1, 10, 0)).withE(), kNopPair});
  Stream s;
  s.add({vifasm::stcycl(4, 4), Unpack{.vn = 0, .vl = 0, .num = 1, .addr = 0}.word(), 41, vifasm::mpg(4, 0)})
      .addCode(p.bytes(), 0, 4)
      .add({vifasm::mscal(0)});
  const std::vector<u128> q = s.quadwords();
  u32 at = putTag(0x5000, dmaTag(DmaTagId::kCnt, static_cast<u32>(q.size())), 0);
  at = put(at, q);
  putTag(at, dmaTag(DmaTagId::kEnd, 0), 0);
  startChain(1, 0x5000);
  EXPECT_EQ(lane(kVu1Data, 0, 3), 41u);
  EXPECT_EQ(lane(kVu1Data, 10, 0), 42u);
  EXPECT_EQ(g.vif1.error, "");
  EXPECT_EQ(g.vif1.programs, 1u);
  EXPECT_EQ(reg(kVif1Registers + 0x40), 0x0404u);  // CYCLE
}

// Two programs storing XTOP, then MSCNT at the second's end.
TEST_F(GraphicsVif, Vif1DoubleBufferThroughTheFifoPort) {
  Program p(VuUnit::kVu1Size);
  p.at(0, {pair(upper::nop(), lower::xtop(1)), pair(upper::nop(), lower::isw(kX, 1, 20, 0)).withE(), kNopPair});
  p.at(32, {pair(upper::nop(), lower::xtop(1)), pair(upper::nop(), lower::isw(kX, 1, 21, 0)).withE(), kNopPair,
            pair(upper::nop(), lower::iaddiu(2, 0, 9)).withE(), kNopPair});
  Stream s;
  s.add({vifasm::mpg(9, 0)}).addCode(p.bytes(), 0, 9);
  s.add({vifasm::base(0x10), vifasm::offset(0x20), vifasm::mscal(0), vifasm::mscal(4), vifasm::mscnt()});
  fifo(Memory::kVif1Fifo, s);
  EXPECT_EQ(lane(kVu1Data, 20, 0), 0x10u);  // TOP took BASE
  EXPECT_EQ(lane(kVu1Data, 21, 0), 0x30u);  // then BASE + OFST
  EXPECT_EQ(reg(kVif1Registers + 0xE0), 0x10u);  // TOP after the third start
  EXPECT_EQ(reg(kVif1Registers + 0xC0), 0x30u);  // TOPS
  EXPECT_EQ(g.vu1Registers.vi[2], 9u);
  EXPECT_EQ(g.vu1.endPc_, 72u);
  EXPECT_EQ(g.vif1.programs, 3u);
}

TEST_F(GraphicsVif, Vu1RegistersStartWithOneInVf0wAndR) {
  EXPECT_EQ(g.vu1Registers.vf[0].f[3], 1.0f);
  EXPECT_EQ(g.vu1Registers.vf[0].uw[0], 0u);
  EXPECT_EQ(g.vu1Registers.vi[20], 0x3F800000u);
  EXPECT_EQ(g.vu1Registers.vi[1], 0u);
}

// XGKICK sends a packet from VU1 data memory to PATH1 and DIRECT one from the
// stream to PATH2: each writes FINISH or SIGNAL.
TEST_F(GraphicsVif, XgkickAndDirectReachTheGs) {
  m.timers.gsImr = 0x300;  // both masked: the events stay with the GS
  // GIF tag: NLOOP 1, EOP, PACKED, NREG 1, register A+D; then the A+D
  // quadword: value 0, register address.
  const auto adPacket = [](u32 reg) { return std::vector<u32>{0x8001, 0x10000000, 0xE, 0, 0, 0, reg, 0}; };
  Program p(VuUnit::kVu1Size);
  p.at(0, {pair(upper::nop(), lower::xgkick(0)).withE(), kNopPair});
  Stream s;
  s.add({vifasm::mpg(2, 0)}).addCode(p.bytes(), 0, 2);
  s.add({Unpack{.vn = 3, .vl = 0, .num = 2, .addr = 0}.word()}).add(adPacket(0x61));  // FINISH
  s.add({vifasm::mscal(0), vifasm::nop(), vifasm::direct(2)}).add(adPacket(0x60));  // SIGNAL
  fifo(Memory::kVif1Fifo, s);
  g.drain();
  EXPECT_EQ(g.vif1.error, "");
  EXPECT_EQ(g.gs.finishCount, 1u);
  EXPECT_EQ(g.gs.signalCount, 1u);
}

TEST_F(GraphicsVif, RegisterWindowsOnTheBus) {
  fifo(Memory::kVif0Fifo, Stream().add({vifasm::stcycl(3, 2), vifasm::stmod(1), vifasm::mark(0x42)}));
  fifo(Memory::kVif1Fifo, Stream().add({vifasm::stcycl(5, 6), vifasm::itop(0x33)}));
  struct Read {
    u32 address;
    u32 value;
  };
  const Read reads[] = {
      {kVif0Registers + 0x40, 0x0203}, {kVif0Registers + 0x50, 1}, {kVif0Registers + 0x30, 0x42},
      {kVif0Registers + 0x80, 0},      // CODE: the last of the padding NOPs
      {kVif1Registers + 0x40, 0x0605}, {kVif1Registers + 0x90, 0x33}, {kVif1Registers + 0x00, 0},
  };
  for (const Read& r : reads) EXPECT_EQ(reg(r.address), r.value) << std::hex << r.address;
  EXPECT_EQ(m.lastUnhandledRead, 0u);  // every one answered
  m.write<u32>(kVif1Registers + 0x30, 0x1234);  // MARK
  EXPECT_EQ(g.vif1.mark, 0x1234u);
}

TEST_F(GraphicsVif, ErrorsStopEachUnitAndItsLaterInput) {
  fifo(Memory::kVif1Fifo, Stream().add({vifasm::mark(1), 0x08000000, vifasm::mark(2)}));
  g.drain();
  EXPECT_EQ(g.vif1.error, "VIF1 command 0x08000000");
  const size_t held = g.vif1.fifo.size();
  fifo(Memory::kVif1Fifo, Stream().add({vifasm::mark(3)}));
  EXPECT_EQ(reg(kVif1Registers + 0x30), 1u);
  EXPECT_EQ(g.vif1.fifo.size(), held);

  // VIF0 runs a program with an undefined upper word.
  Program bad(VuUnit::kVu0Size);
  bad.at(0, pair(upper::byFunct(0x30, kXyzw, 5, 2, 3), lower::nop()));
  bad.copyTo(m.vuMemory.data());
  fifo(Memory::kVif0Fifo, Stream().add({vifasm::mscal(0), vifasm::mark(8)}));
  EXPECT_EQ(g.vif0.error, "VU0 micro: upper instruction 0x01E31170 at 0x0000");
  EXPECT_EQ(g.vif0.mark, 0u);
  EXPECT_EQ(g.vif0.fifo.size(), 3u);  // the MARK and the padding, never consumed
}

// SQ (and SD) into VU0 micro memory, then MSCAL: the new code runs, not the
// pairs decoded from the old.
TEST_F(GraphicsVif, EeStoresIntoVu0CodeAreSeenByTheNextProgram) {
  const auto store = [&](const Program& p) {
    const std::vector<uint8_t> bytes = p.bytes();
    for (u32 at = 0; at < 32; at += 16) m.write128(0x11000000 + at, bytes.data() + at);
  };
  store(storeProgram(VuUnit::kVu0Size, 0, 1, 0));
  fifo(Memory::kVif0Fifo, Stream().add({vifasm::mscal(0)}));
  EXPECT_EQ(vi[1], 1u);
  store(storeProgram(VuUnit::kVu0Size, 0, 2, 0));
  fifo(Memory::kVif0Fifo, Stream().add({vifasm::mscal(0)}));
  EXPECT_EQ(vi[1], 2u);
  // A 64-bit store of the first pair alone.
  const std::vector<uint8_t> third = storeProgram(VuUnit::kVu0Size, 0, 3, 0).bytes();
  u64 pair0;
  std::memcpy(&pair0, third.data(), 8);
  m.write<u64>(0x11000000, pair0);
  fifo(Memory::kVif0Fifo, Stream().add({vifasm::mscal(0)}));
  EXPECT_EQ(vi[1], 3u);
  EXPECT_EQ(lane(kVu0Data, 0, 0), 3u);
  EXPECT_EQ(g.vif0.error, "");
}

}  // namespace
