// The EE address map and register bus.
#include "ee/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gs/graphics.h"

namespace {

enum class Region { kRam, kScratchpad, kVu, kNone };

struct Resolved {
  Region region;
  size_t offset;
};

Resolved resolve(Memory& m, const u8* p) {
  auto inside = [p](const ZeroedBytes& buffer) { return p >= buffer.data() && p < buffer.data() + buffer.size(); };
  if (p == nullptr) return {Region::kNone, 0};
  if (inside(m.ram)) return {Region::kRam, static_cast<size_t>(p - m.ram.data())};
  if (inside(m.scratchpad)) return {Region::kScratchpad, static_cast<size_t>(p - m.scratchpad.data())};
  if (inside(m.vuMemory)) return {Region::kVu, static_cast<size_t>(p - m.vuMemory.data())};
  ADD_FAILURE() << "pointer outside every buffer";
  return {Region::kNone, 0};
}

TEST(MemoryMap, AddressesResolveToTheirBuffers) {
  struct Case {
    u32 addr;
    u32 len;
    Region region;
    size_t offset;
  };
  const Case cases[] = {
      // RAM and its views: plain, uncached, uncached-accelerated, KSEG0, KSEG1.
      {0x00100000, 4, Region::kRam, 0x100000},
      {0x20100000, 4, Region::kRam, 0x100000},
      {0x30100000, 4, Region::kRam, 0x100000},
      {0x80100000, 4, Region::kRam, 0x100000},
      {0xA0100000, 4, Region::kRam, 0x100000},
      {0x21FFFFFC, 4, Region::kRam, 0x1FFFFFC},  // 25-bit mask of the uncached views
      {0x01FFFFFE, 2, Region::kRam, 0x1FFFFFE},
      {0x01FFFFFE, 4, Region::kNone, 0},  // would end past 32 MiB
      {0x00000000, Memory::kRamSize, Region::kRam, 0},
      // Scratchpad: by the unmasked address, whole accesses only.
      {0x70000000, 16, Region::kScratchpad, 0},
      {0x70003FF0, 16, Region::kScratchpad, 0x3FF0},
      {0x70003FF8, 16, Region::kNone, 0},
      {0x70003FFF, 1, Region::kScratchpad, 0x3FFF},
      {0x70004000, 4, Region::kNone, 0},
      // VU memory window.
      {0x11000000, 4, Region::kVu, 0},        // VU0 micro
      {0x11004000, 4, Region::kVu, 0x4000},   // VU0 data
      {0x11008000, 4, Region::kVu, 0x8000},   // VU1 micro
      {0x1100C000, 4, Region::kVu, 0xC000},   // VU1 data
      {0x9100FFF0, 16, Region::kVu, 0xFFF0},  // KSEG0 view
      {0x1100FFF8, 16, Region::kNone, 0},
      {0x11010000, 4, Region::kNone, 0},
      // Registers and unmapped space are not memory.
      {0x1000F000, 4, Region::kNone, 0},
      {0x12001000, 4, Region::kNone, 0},
      {0x0A000000, 4, Region::kNone, 0},
  };
  Memory m;
  for (const Case& c : cases) {
    const Resolved r = resolve(m, m.hostPtr(c.addr, c.len));
    EXPECT_EQ(r.region, c.region) << std::hex << c.addr << " len " << c.len;
    EXPECT_EQ(r.offset, c.offset) << std::hex << c.addr << " len " << c.len;
  }
}

TEST(MemoryMap, RamViewsShareTheBytes) {
  Memory m;
  m.write<uint32_t>(0x80100000, 0x11223344);
  for (u32 view : {0x00100000u, 0x20100000u, 0x30100000u, 0xA0100000u}) EXPECT_EQ(m.read<uint32_t>(view), 0x11223344u);
  EXPECT_EQ(m.read<uint8_t>(0x00100000), 0x44);
  EXPECT_EQ(m.read<uint16_t>(0x00100002), 0x1122);
  m.write<uint64_t>(0x00100008, 0x8000000000000001ull);
  EXPECT_EQ(m.read<uint64_t>(0x00100008), 0x8000000000000001ull);
  m.write<uint8_t>(0x00100010, 0x80);
  m.write<uint16_t>(0x00100012, 0x8001);
  EXPECT_EQ(m.read<int8_t>(0x00100010), -128);
  EXPECT_EQ(m.read<int16_t>(0x00100012), -32767);
  EXPECT_EQ(m.stores, 4u);
  EXPECT_TRUE(m.error.empty());
}

TEST(MemoryMap, HostileLengthsNeverWrap) {
  Memory m;
  // Each of these ends, in 32 bits, at a small address inside the buffer.
  const u32 cases[][2] = {
      {0x00000010, 0xFFFFFFF8}, {0x01FFFFF0, 0xFE000020}, {0x70000010, 0xFFFFFFF8},
      {0x11000010, 0xFFFFFFF8}, {0x1100FFF0, 0xEEFF0020}, {0xFFFFFFF0, 0x20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m.hostPtr(c[0], c[1]), nullptr) << std::hex << c[0] << " " << c[1];
    EXPECT_EQ(m.hostPtrSlow(c[0], c[1]), nullptr) << std::hex << c[0] << " " << c[1];
  }
}

TEST(MemoryMap, AccessesAtTheScratchpadEndStayInside) {
  Memory m;
  m.scratchpad[0x3FFE] = 0x11;
  m.scratchpad[0x3FFF] = 0x22;
  // The bytes past the end read as zero, and nothing goes to the register path.
  EXPECT_EQ(m.read<uint32_t>(0x70003FFE), 0x2211u);
  m.write<uint64_t>(0x70003FFC, 0x8877665544332211ull);
  EXPECT_EQ(m.read<uint32_t>(0x70003FFC), 0x44332211u);
  u8 block[16];
  std::memset(block, 0xEE, sizeof(block));
  m.write128(0x70003FF8, block);
  u8 back[16];
  m.read128(0x70003FF8, back);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[i], i < 8 ? 0xEE : 0) << i;
  EXPECT_TRUE(m.registers.empty());
  EXPECT_TRUE(m.error.empty());
  EXPECT_EQ(m.stores, 2u);

  // A whole 16 bytes at the end is scratchpad; 0x70004000 is the VIF0 port's
  // physical address, two register writes while there is no graphics side.
  std::memset(block, 0x5A, sizeof(block));
  m.write128(0x70003FF0, block);
  EXPECT_EQ(m.scratchpad[0x3FF0], 0x5A);
  m.write128(0x70004000, block);
  EXPECT_EQ(m.registers.count(0x10004000), 1u);
  EXPECT_EQ(m.registers.count(0x10004008), 1u);
}

TEST(MemoryMap, UnmappedAccessesKeepTheFirstError) {
  struct Case {
    const char* name;
    void (*access)(Memory&);
    const char* error;
  };
  const Case cases[] = {
      {"read8", [](Memory& m) { m.read<uint8_t>(0x0A000000); }, "read8 from unmapped 0x0A000000"},
      {"read32 past RAM", [](Memory& m) { m.read<uint32_t>(0x01FFFFFE); }, "read32 from unmapped 0x01FFFFFE"},
      {"read64 KSEG1", [](Memory& m) { m.read<uint64_t>(0xAA000000); }, "read64 from unmapped 0xAA000000"},
      {"read16 VU end", [](Memory& m) { m.read<int16_t>(0x1100FFFF); }, "read16 from unmapped 0x1100FFFF"},
      {"write16", [](Memory& m) { m.write<uint16_t>(0x14000000, 1); }, "write16 to unmapped 0x14000000"},
      {"write128", [](Memory& m) { u8 q[16] = {}; m.write128(0x0C000000, q); }, "write64 to unmapped 0x0C000000"},
  };
  for (const Case& c : cases) {
    Memory m;
    c.access(m);
    EXPECT_EQ(m.error, c.error) << c.name;
    m.read<uint32_t>(0x0B000000);
    m.write<uint32_t>(0x0B000000, 7);
    EXPECT_EQ(m.error, c.error) << c.name << ": the first error stays";
    EXPECT_TRUE(m.registers.empty()) << c.name;
  }
  Memory m;
  EXPECT_EQ(m.read<uint32_t>(0x0A000000), 0u);
}

TEST(MemoryMap, VuMemoryAccessesDrainOnlyForVu1) {
  Memory m;
  Graphics graphics(m);
  m.graphics = &graphics;
  const u128 quadword{};
  struct Case {
    u32 addr;
    u32 len;
    bool drains;
    bool codeWrite;
  };
  const Case cases[] = {
      {0x11000000, 4, false, false},  // VU0 micro
      {0x11004000, 4, false, false},  // VU0 data
      {0x11008000, 4, true, true},    // VU1 micro
      {0x1100BFFC, 4, true, true},
      {0x1100C000, 4, true, false},   // VU1 data
      {0x11007FF0, 32, true, true},   // starts below VU1 micro memory, reaches into it
      {0x1100BFF0, 32, true, true},
  };
  for (const Case& c : cases) {
    m.write128(Memory::kVif1Fifo, &quadword);  // VU1 work waiting
    const u64 sent = graphics.vu1Thread.batchesSent();
    const u64 codeWrites = m.vu1CodeWrites;
    ASSERT_NE(m.hostPtr(c.addr, c.len), nullptr);
    EXPECT_EQ(graphics.vu1Thread.batchesSent() - sent, c.drains ? 1u : 0u) << std::hex << c.addr;
    EXPECT_EQ(graphics.vu1Thread.open.empty(), c.drains) << std::hex << c.addr;
    EXPECT_EQ(m.vu1CodeWrites - codeWrites, c.codeWrite ? 1u : 0u) << std::hex << c.addr;
    graphics.drain();
  }
  // Reads through the templates take the same path.
  m.write<uint32_t>(0x1100C010, 0xCAFEF00D);
  EXPECT_EQ(m.read<uint32_t>(0x1100C010), 0xCAFEF00Du);
  EXPECT_EQ(m.vuMemory[0xC010], 0x0D);
  m.read<uint32_t>(0x11008000);
  EXPECT_EQ(m.vu1CodeWrites, 5u);
}

u64 readReg(Memory& m, u32 addr) { return m.read<uint64_t>(addr); }

TEST(RegisterBus, InterruptControllerAndDmaStatus) {
  Memory m;
  EeTimers& t = m.timers;
  t.iStat = 0x0F;
  m.write<uint32_t>(0x1000F000, 0x0004);  // 1 clears a cause
  EXPECT_EQ(t.iStat, 0x0Bu);
  m.write<uint32_t>(0x1000F010, 0x0004);  // 1 toggles a mask bit
  EXPECT_EQ(t.iMask, 0x0004u);
  m.write<uint32_t>(0x1000F010, 0xFFFF0006);
  EXPECT_EQ(t.iMask, 0x0002u);
  EXPECT_EQ(m.read<uint32_t>(0x1000F010), 0x0002u);

  t.dmacStat = 0x3FF;
  m.write<uint32_t>(0x1000E010, 0x00050003);
  EXPECT_EQ(t.dmacStat, 0x3FCu);
  EXPECT_EQ(t.dmacMask, 0x0005u);
  // Only bits 16-31 of the value reach the mask, whatever lies above them.
  m.write<uint64_t>(0x1000E010, 0xFFFFFFFF00010000ull);
  EXPECT_EQ(t.dmacMask, 0x0004u);
  EXPECT_EQ(m.read<uint32_t>(0x1000E010), 0x000403FCu);
  EXPECT_EQ(m.read<uint16_t>(0x1000E010), 0x03FCu);  // narrow reads are truncated
}

TEST(RegisterBus, GsCsrAndImr) {
  Memory m;
  EeTimers& t = m.timers;
  t.gsCsr = EeTimers::kCsrSignal | EeTimers::kCsrFinish | EeTimers::kCsrVsync | EeTimers::kCsrField;
  m.write<uint64_t>(0x12001000, EeTimers::kCsrFinish | 0xFFFFFFFF00000000ull);
  EXPECT_EQ(t.gsCsr, EeTimers::kCsrSignal | EeTimers::kCsrVsync | EeTimers::kCsrField);
  EXPECT_EQ(readReg(m, 0x12001000), t.gsCsr | EeTimers::kGsCsrFixedBits);

  std::vector<u64> seen;
  t.onImrWrite = [&] { seen.push_back(t.gsImr); };
  m.write<uint64_t>(0x12001010, 0x7700);
  m.write<uint64_t>(0x12001010, 0x0300);
  EXPECT_EQ(seen, (std::vector<u64>{0x7F00, 0x7700}));  // called before the value is stored
  EXPECT_EQ(readReg(m, 0x12001010), 0x0300u);
}

TEST(RegisterBus, TimerRegisters) {
  Memory m;
  const u32 t1 = 0x10000800;
  m.write<uint32_t>(t1 + 0x20, 0x12345);  // COMP keeps 16 bits
  m.write<uint32_t>(t1 + 0x30, 0xABCDE);  // HOLD
  m.write<uint32_t>(t1 + 0x00, 0x1FFF0);  // COUNT
  m.write<uint32_t>(t1 + 0x10, 0x0C80 | 0x3);  // MODE: count by scan lines; flag bits not set by writing
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x20), 0x2345u);
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x30), 0xBCDEu);
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x00), 0xFFF0u);
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x10), 0x0083u);
  m.timers.cycles += 3 * m.timers.hblankPeriod + 1;
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x00), 0xFFF3u);

  // Other offsets in a timer block are ordinary registers: they hold the last value.
  m.write<uint32_t>(t1 + 0x40, 0x55);
  EXPECT_EQ(m.read<uint32_t>(t1 + 0x40), 0x55u);
  EXPECT_EQ(m.lastUnhandledRead, t1 + 0x40);
}

TEST(RegisterBus, UnansweredReadStreak) {
  Memory m;
  const u32 reg = 0x10003000;
  m.read<uint32_t>(reg);
  m.read<uint32_t>(reg);
  EXPECT_EQ(m.lastUnhandledRead, reg);
  EXPECT_EQ(m.unhandledReadStreak, 2u);
  m.read<uint32_t>(0x1000F000);  // answered: the streak stands
  EXPECT_EQ(m.unhandledReadStreak, 2u);
  m.read<uint32_t>(0x90003010);  // another unanswered register (KSEG0 view)
  EXPECT_EQ(m.lastUnhandledRead, 0x10003010u);
  EXPECT_EQ(m.unhandledReadStreak, 1u);
  m.write<uint32_t>(0x12000050, 9);  // any register write ends it
  EXPECT_EQ(m.lastUnhandledRead, 0u);
  EXPECT_EQ(m.unhandledReadStreak, 0u);
  m.write<uint32_t>(reg, 0xBEEF);
  EXPECT_EQ(m.read<uint32_t>(reg), 0xBEEFu);  // the last value written
  const RegisterStats& stats = m.registers.at(reg);
  EXPECT_EQ(stats.reads, 3u);
  EXPECT_EQ(stats.writes, 1u);
  EXPECT_EQ(stats.last, 0xBEEFu);
  EXPECT_EQ(m.registers.at(0x1000F000).reads, 1u);
  EXPECT_TRUE(m.error.empty());
}

TEST(RegisterBus, QuadwordWritesBeforeTheGraphicsSideExists) {
  Memory m;
  u128 q;
  q.ud[0] = 0x1111111122222222ull;
  q.ud[1] = 0x3333333344444444ull;
  m.write128(0x10005000, &q);
  EXPECT_EQ(m.registers.at(0x10005000).last, q.ud[0]);
  EXPECT_EQ(m.registers.at(0x10005008).last, q.ud[1]);
  EXPECT_EQ(m.stores, 1u);
  u128 back;
  m.read128(0x10005000, &back);  // nobody answers: the last values written
  EXPECT_EQ(back.ud[0], q.ud[0]);
  EXPECT_EQ(back.ud[1], q.ud[1]);
  m.read128(0x10007000, &back);
  EXPECT_EQ(back.ud[0], 0u);
  EXPECT_TRUE(m.error.empty());
}

TEST(RegisterBus, FifoPortsReachTheGraphicsSide) {
  Memory m;
  Graphics graphics(m);
  m.graphics = &graphics;
  u128 q;
  for (int i = 0; i < 16; ++i) q.ub[i] = static_cast<u8>(0x10 + i);

  m.write128(0x10005000, &q);
  m.write128(0xB0006000, &q);  // GIF port through KSEG1
  ASSERT_EQ(graphics.vu1Thread.open.size(), 2 * (sizeof(WorkThread::Header) + 16));
  for (u32 record = 0; record < 2; ++record) {
    const u8* at = graphics.vu1Thread.open.data() + record * 48;
    WorkThread::Header h;
    std::memcpy(&h, at, sizeof(h));
    EXPECT_EQ(h.type, record == 0 ? Graphics::kVif1Data : Graphics::kGifPath3);
    EXPECT_EQ(h.count, 1u);
    EXPECT_EQ(h.value, 0u);
    EXPECT_EQ(h.data, 0u);
    EXPECT_EQ(std::memcmp(at + 32, q.ub, 16), 0);
  }
  // VIF0 runs at once: STMASK 0xABCD, then two NOPs.
  u128 vif0Words{};
  vif0Words.uw[0] = 0x20000000;
  vif0Words.uw[1] = 0xABCD;
  m.write128(0x10004000, &vif0Words);
  EXPECT_EQ(graphics.vif0.mask, 0xABCDu);
  EXPECT_EQ(graphics.vif0.commands, 3u);
  m.write128(0x10007010, &q);
  ASSERT_EQ(graphics.ipu.input.size(), 1u);
  EXPECT_EQ(graphics.ipu.input[0].ub[0], 0x10);
  EXPECT_TRUE(m.registers.empty());  // ports are not registers

  // The IPU output port hands out what is waiting, padded with zeros.
  graphics.ipu.output = {1, 2, 3, 4, 5};
  u128 out;
  std::memset(&out, 0xFF, sizeof(out));
  m.read128(0x10007000, &out);
  EXPECT_EQ(out.ud[0], 0x0504030201ull);
  EXPECT_EQ(out.ud[1], 0u);
  EXPECT_TRUE(graphics.ipu.output.empty());

  // Other addresses in the FIFO windows are ordinary registers.
  m.write128(0x10005010, &q);
  EXPECT_EQ(m.registers.at(0x10005010).last, q.ud[0]);
  EXPECT_EQ(m.registers.at(0x10005018).last, q.ud[1]);
  EXPECT_EQ(m.stores, 5u);
}

// An IPU that decodes nothing keeps 1 MiB of unread input at its port; what
// comes after shows as dropped, and nothing before it is lost. VIF0 takes all
// it is given.
TEST(RegisterBus, InputFifoPortsKeepWhatTheirUnitCouldHold) {
  Memory m;
  Graphics graphics(m);
  m.graphics = &graphics;
  constexpr u64 kVifWrites = 10'000;
  u128 q{};
  for (u64 i = 0; i < kVifWrites; ++i) {
    q.ud[0] = i;
    m.write128(0x10004000, &q);
  }
  EXPECT_EQ(graphics.vif0.commands, 4 * kVifWrites);  // each quadword four NOPs (imm = i)
  EXPECT_TRUE(graphics.vif0.fifo.empty());
  EXPECT_EQ(m.registers.count(0x10004000), 0u);  // a port is still no register

  constexpr u64 kKept = Ipu::kInputLimitQuadwords;
  constexpr u64 kDropped = 100;
  for (u64 i = 0; i < kKept + kDropped; ++i) {
    q.ud[0] = i;
    m.write128(0x10007010, &q);
  }
  ASSERT_EQ(graphics.ipu.input.size(), kKept);
  u64 inOrder = 0;
  while (inOrder < kKept && graphics.ipu.input[inOrder].ud[0] == inOrder) ++inOrder;
  EXPECT_EQ(inOrder, kKept);
  EXPECT_EQ(m.registers.at(0x10007010).dropped, kDropped);
  EXPECT_EQ(graphics.ipu.error, "IPU input FIFO overflow");
}

}  // namespace
