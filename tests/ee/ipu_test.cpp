// The IPU's bit reader, commands and registers on a bench of their own.
#include "ee/ipu.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "gs/graphics.h"
#include "support/ipu_bench.h"

namespace {

using namespace testing_support;

constexpr u64 kBusy = u64{1} << 63;

// Two quadwords of distinct bytes.
std::vector<u8> distinctBytes(size_t n) {
  std::vector<u8> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i * 37 + 11);
  return bytes;
}

// FDEC reads the 32 bits after its skip and leaves the position after the skip.
TEST(IpuReader, FdecSkipsThenReadsWithoutConsuming) {
  IpuBench b;
  b.feed(std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x55});
  EXPECT_EQ(b.run(ipucmd::fdec(8)), 0x22334455u);
  EXPECT_EQ(b.position(), 8u);
  EXPECT_EQ(b.run(ipucmd::fdec(0)), 0x22334455u);
  EXPECT_EQ(b.position(), 8u);
}

// At every bit offset, across the boundary between two quadwords.
TEST(IpuReader, PeeksAtEveryBitOffsetAcrossAQuadwordBoundary) {
  const std::vector<u8> bytes = distinctBytes(32);
  IpuBench b;
  for (u32 offset = 0; offset < 8; ++offset) {
    b.reset();
    b.feed(bytes);
    b.run(ipucmd::fdec(63));
    const u64 position = 63 + 33 + offset;  // 96 + offset: the 32 bits reach into the second quadword
    EXPECT_EQ(b.run(ipucmd::fdec(33 + offset)), bitsAt(bytes, position, 32)) << offset;
    EXPECT_EQ(b.position(), position & 0x7F);
  }
}

// The last 32 bits of the FIFO read as they are; one bit more waits for input
// and takes the real bit, not a zero.
TEST(IpuReader, ReadsPastTheFifoOnlyWhenTheBitsAreThere) {
  IpuBench b;
  b.feed(std::vector<u8>(16, 0xFF));
  b.run(ipucmd::fdec(63));
  EXPECT_EQ(b.run(ipucmd::fdec(33)), 0xFFFFFFFFu);  // bits 96-127
  b.command(ipucmd::fdec(1));                        // bits 97-128
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.position(), 96u);
  std::vector<u8> next(16, 0);
  next[0] = 0x80;
  b.feed(next);
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.result(), 0xFFFFFFFFu);
  EXPECT_EQ(b.position(), 97u);
}

TEST(IpuReader, TopHasBit63WithUnder32Bits) {
  const std::vector<u8> bytes = distinctBytes(16);
  IpuBench b;
  EXPECT_NE(b.reg(Ipu::kTop) & kBusy, 0u);  // nothing at all
  b.feed(bytes);
  EXPECT_EQ(b.reg(Ipu::kTop), bitsAt(bytes, 0, 32));
  b.run(ipucmd::fdec(63));
  b.run(ipucmd::fdec(33));
  EXPECT_EQ(b.reg(Ipu::kTop), bitsAt(bytes, 96, 32));  // exactly 32 bits left
  b.run(ipucmd::vdec(3, 1));                             // one more bit skipped, a dmvector code read
  EXPECT_FALSE(b.busy());
  const u64 top = b.reg(Ipu::kTop);
  EXPECT_NE(top & kBusy, 0u);
  EXPECT_EQ(b.reg(Ipu::kTop + 4) >> 31, 1u);  // the upper half at +4
}

TEST(IpuReader, FifoCountsOfThreeQuadwords) {
  IpuBench b;
  b.feed(distinctBytes(48));
  EXPECT_EQ(b.ctrl() & 0xF, 1u);                    // IFC
  EXPECT_EQ((b.reg(Ipu::kBp) >> 8) & 0xF, 1u);      // IFC
  EXPECT_EQ((b.reg(Ipu::kBp) >> 16) & 0x3, 2u);     // FP
  EXPECT_EQ((b.ctrl() >> 4) & 0xF, 0u);             // OFC
}

// BCLR empties the FIFO; reading starts at the given bit of the next quadword.
TEST(IpuCommands, BclrStartsReadingAtItsBitOfTheNextQuadword) {
  IpuBench b;
  b.feed(distinctBytes(32));
  b.run(ipucmd::bclr(3));
  EXPECT_EQ(b.position(), 3u);
  EXPECT_EQ(b.ipu.input.size(), 0u);
  const std::vector<u8> next = {0x12, 0x34, 0x56, 0x78, 0x9A};
  b.feed(next);
  EXPECT_EQ(b.run(ipucmd::fdec(0)), bitsAt(next, 3, 32));
}

// A command that needs input that is not there stays busy, and completes on
// the write that brings its last bit.
TEST(IpuStarvation, FdecWaitsForItsData) {
  const std::vector<u8> bytes = distinctBytes(32);
  IpuBench b;
  b.command(ipucmd::fdec(8));
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.reg(Ipu::kCmd) & kBusy, kBusy);
  EXPECT_EQ(b.ctrl() >> 31, 1u);
  b.feed(std::span(bytes).first(16));
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.result(), bitsAt(bytes, 8, 32));

  b.run(ipucmd::fdec(55));      // position 63
  b.command(ipucmd::fdec(63));  // needs bits up to 157
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.position(), 63u);
  b.feed(std::span(bytes).subspan(16, 16));
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.result(), bitsAt(bytes, 126, 32));
  EXPECT_EQ(b.ipu.counters[Ipu::kFdec], 3u);
}

// A motion_code whose bits two chain transfers bring: the first ends inside
// the code, the second completes it.
TEST(IpuStarvation, VdecCodeCutByAChainTag) {
  IpuBench b;
  BitString first;
  first.zeros(124).bits("0000");  // the code begins at bit 124
  BitString second;
  second.bits("1011").bits("1");  // "0000 101" is 5, then its sign bit 1
  b.putTag(0x1000, dmaTag(DmaTagId::kEnd, 1));
  b.put(0x1010, first.padded());
  b.putTag(0x2000, dmaTag(DmaTagId::kEnd, 1));
  b.put(0x2010, second.padded());

  b.startChain(0x1000);
  b.run(ipucmd::fdec(63));
  b.command(ipucmd::vdec(2, 61));
  EXPECT_TRUE(b.busy());
  EXPECT_FALSE(b.channelRunning(dma::kIpuTo));
  EXPECT_EQ(b.position(), 63u);

  b.startChain(0x2000);
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.result(), 8u << 16 | 0xFFFB);  // -5 after 8 bits
  EXPECT_EQ(b.ipu.bitPos % 128, 4u);
}

// A starved step is redone whole: the skip and the predictors are as before.
TEST(IpuStarvation, PositionAndPredictorsAreRestored) {
  IpuBench b;
  b.feed(distinctBytes(16));
  b.ipu.dcPred = {100, 200, 300};
  const std::array<u8, 64> intra = b.ipu.intraMatrix;
  b.command(ipucmd::setiq(false, 8));
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.position(), 0u);
  EXPECT_EQ(b.ipu.dcPred, (std::array<s32, 3>{100, 200, 300}));
  EXPECT_EQ(b.ipu.intraMatrix, intra);
}

// VDEC of each table: the DATA field holds the bits read (code and sign)
// over the value.
TEST(IpuCommands, VdecDecodesEachKindOfCode) {
  struct Case {
    const char* what;
    u32 table;
    u32 pictureType;
    const char* bits;
    u32 value;
    u32 length;
  };
  const Case cases[] = {
      {"increment 1", 0, 0, "1", 1, 1},
      {"increment 33", 0, 0, "0000 0011 000", 33, 11},
      {"macroblock_escape", 0, 0, "0000 0001 000", 35, 11},
      {"macroblock_stuffing", 0, 0, "0000 0001 111", 34, 11},
      {"I quant", 1, 1, "01", 17, 2},
      {"P 1", 1, 2, "1", 10, 1},
      {"B 0001 0", 1, 3, "0001 0", 30, 5},
      {"D 1", 1, 4, "1", 1, 1},
      {"motion_code 0 takes no sign bit", 2, 0, "1 1", 0, 1},
      {"motion_code 5, sign 1", 2, 0, "0000 101 1", 0xFFFB, 8},
      {"motion_code 1, sign 0", 2, 0, "01 0", 1, 3},
      {"motion_code 16, sign 1", 2, 0, "0000 0011 00 1", 0xFFF0, 11},
      {"dmvector -1", 3, 0, "11", 0xFFFF, 2},
      {"dmvector 0", 3, 0, "0", 0, 1},
  };
  IpuBench b;
  for (const Case& c : cases) {
    b.reset(c.pictureType << 24);
    BitString s;
    s.bits("101").bits(c.bits).bits("1111 1111");
    b.feed(s);
    EXPECT_EQ(b.run(ipucmd::vdec(c.table, 3)), c.length << 16 | c.value) << c.what;
    EXPECT_EQ(b.position(), 3 + c.length) << c.what;
    EXPECT_FALSE(b.ecd()) << c.what;
  }
}

// The lookup takes 16 bits, but a code whose own bits are all there needs no
// more: the last bits of the input decode at once. Bits that could still
// become a longer code wait.
TEST(IpuCommands, VdecDecodesAShortCodeAtTheEndOfTheInput) {
  IpuBench b;
  BitString s;
  s.zeros(126).bits("1 0");
  b.feed(s);
  b.run(ipucmd::fdec(63));
  EXPECT_EQ(b.run(ipucmd::vdec(0, 63)), 1u << 16 | 1);  // increment 1 from bit 126
  b.command(ipucmd::vdec(0));                           // "0": a longer code, or none
  EXPECT_TRUE(b.busy());
  EXPECT_EQ(b.position(), 127u);
}

TEST(IpuCommands, VdecWithoutACodeSetsEcd) {
  IpuBench b;
  BitString s;
  s.zeros(16).bits("1");
  b.feed(s);
  EXPECT_EQ(b.run(ipucmd::vdec(0)), 0u);
  EXPECT_TRUE(b.ecd());
  EXPECT_EQ(b.position(), 0u);
  b.run(ipucmd::vdec(3));  // the next command clears it
  EXPECT_FALSE(b.ecd());
}

// The matrix in raster order from bytes in zig-zag order, the scan built by
// walking the anti-diagonals; bit 27 picks the non-intra matrix.
TEST(IpuCommands, SetiqPlacesBytesInZigZagOrder) {
  std::array<u8, 64> scan{};
  size_t k = 0;
  for (int d = 0; d < 15; ++d) {
    for (int i = 0; i <= d; ++i) {
      const int row = d % 2 == 0 ? d - i : i;  // even diagonals go up, odd ones down
      if (row < 8 && d - row < 8) scan[k++] = static_cast<u8>(row * 8 + d - row);
    }
  }
  ASSERT_EQ(k, 64u);
  std::vector<u8> bytes{0xEE};  // skipped
  for (u8 v = 1; v <= 64; ++v) bytes.push_back(v);
  std::array<u8, 64> flat;
  flat.fill(16);
  for (const bool nonIntra : {false, true}) {
    IpuBench b;
    b.feed(bytes);
    b.run(ipucmd::setiq(nonIntra, 8));
    const std::array<u8, 64>& set = nonIntra ? b.ipu.nonIntraMatrix : b.ipu.intraMatrix;
    const std::array<u8, 64>& other = nonIntra ? b.ipu.intraMatrix : b.ipu.nonIntraMatrix;
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(set[scan[i]], i + 1) << nonIntra << " " << i;
    EXPECT_EQ(other, nonIntra ? mpeg::kDefaultIntraMatrix : flat);
    EXPECT_EQ(b.position(), (8 + 512) % 128);
  }
}

TEST(IpuCommands, SetvqReadsSixteenHalfwords) {
  IpuBench b;
  std::vector<u8> bytes;
  for (u32 i = 0; i < 16; ++i) {
    bytes.push_back(static_cast<u8>(0x80 | i));
    bytes.push_back(static_cast<u8>(i * 3));
  }
  b.feed(bytes);
  b.run(ipucmd::setvq());
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(b.ipu.vqClut[i], (0x80u | i) << 8 | i * 3) << i;
}

TEST(IpuCommands, SetthTakesNineBitsOfEachThreshold) {
  struct Case {
    u32 fields;
    u32 th0, th1;
  };
  const Case cases[] = {{0x00010002, 2, 1}, {0x01FF01FF, 0x1FF, 0x1FF}, {0x0FFEFE00, 0, 0x1FE}, {0x0200FE01, 0x001, 0}};
  IpuBench b;
  for (const Case& c : cases) {
    b.run(ipucmd::word(Ipu::kSetth, c.fields));
    EXPECT_EQ(b.ipu.th0, c.th0) << std::hex << c.fields;
    EXPECT_EQ(b.ipu.th1, c.th1) << std::hex << c.fields;
  }
}

// SCD after a command: zeros to the byte boundary, then 00 00 01.
TEST(IpuCommands, StartCodeDetection) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 skip;
    bool scd;
  };
  const Case cases[] = {
      {"at a byte boundary", {0xFF, 0x00, 0x00, 0x01, 0xB3, 0, 0, 0}, 8, true},
      {"zero padding first", {0xF0, 0x00, 0x00, 0x01, 0xB3, 0, 0, 0}, 4, true},
      {"00 00 02", {0xFF, 0x00, 0x00, 0x02, 0xB3, 0, 0, 0}, 8, false},
      {"padding not zero", {0xF8, 0x00, 0x00, 0x01, 0xB3, 0, 0, 0}, 4, false},
      {"a bit late", {0xFF, 0x00, 0x00, 0x01, 0xB3, 0, 0, 0}, 9, false},
  };
  IpuBench b;
  for (const Case& c : cases) {
    b.reset();
    b.feed(c.bytes);
    b.run(ipucmd::fdec(c.skip));
    EXPECT_EQ(b.scd(), c.scd) << c.what;
  }
}

TEST(IpuCommands, StartCodeDetectionThatStarvesLeavesScdClear) {
  IpuBench b;
  std::vector<u8> bytes(16, 0);
  bytes[13] = 0x01;  // 00 00 01 at bytes 11-13
  b.feed(bytes);
  b.run(ipucmd::fdec(63));
  b.run(ipucmd::fdec(25));  // position 88, byte 11
  EXPECT_TRUE(b.scd());
  b.run(ipucmd::vdec(3, 23));  // bits 111-112, "10": dmvector 1
  EXPECT_EQ(b.result(), 2u << 16 | 1);
  EXPECT_FALSE(b.scd());  // 15 bits are left; the detection needs 31
}

// IDEC, PACK and the undefined codes store one text and complete.
TEST(IpuCommands, UnsupportedCommandsKeepTheFirstText) {
  for (const u32 code : {1u, 8u, 10u, 11u, 12u, 13u, 14u, 15u}) {
    IpuBench b;
    const u32 first = code << 28 | 0x123;
    b.command(first);
    EXPECT_FALSE(b.busy()) << code;
    EXPECT_EQ(b.ipu.error, text::format("IPU command 0x{:08X} not supported", first));
    b.command(0xF0000456);
    EXPECT_FALSE(b.busy());
    EXPECT_EQ(b.ipu.error, text::format("IPU command 0x{:08X} not supported", first));
    EXPECT_EQ(b.ipu.counters[code], code == 15 ? 2u : 1u);
  }
}

// RST empties both FIFOs and clears busy, ECD and SCD; the control bits
// written with it stay.
TEST(IpuRegisters, ResetClearsTheFifosAndFlags) {
  IpuBench b;
  b.feed(std::vector<u8>{0x00, 0x00, 0x01, 0xB3, 0, 0, 0, 0});
  b.run(ipucmd::vdec(0));  // no code: ECD; 00 00 01 follows: SCD
  EXPECT_TRUE(b.ecd());
  EXPECT_TRUE(b.scd());
  b.ipu.output = std::vector<u8>(40, 7);
  EXPECT_EQ((b.ctrl() >> 4) & 0xF, 2u);  // OFC
  EXPECT_TRUE(b.ipu.writeRegister(Ipu::kCtrl, 1u << 30 | 0x05230000));
  EXPECT_EQ(b.ctrl(), 0x05230000u);
  EXPECT_TRUE(b.ipu.input.empty());
  EXPECT_TRUE(b.ipu.output.empty());

  b.command(ipucmd::fdec(0));
  EXPECT_TRUE(b.busy());
  EXPECT_TRUE(b.ipu.writeRegister(Ipu::kCtrl, 1u << 30));
  EXPECT_FALSE(b.busy());
  EXPECT_EQ(b.ctrl(), 0u);
}

TEST(IpuRegisters, CtrlKeepsBits16To26) {
  IpuBench b;
  EXPECT_TRUE(b.ipu.writeRegister(Ipu::kCtrl, 0xBFFFFFFFull | 0xFFFFFFFF00000000ull));
  EXPECT_EQ(b.ctrl(), 0x07FF0000u);
  EXPECT_EQ(b.reg(Ipu::kCtrl + 4), 0u);
  // Read-only registers take writes and ignore them; other addresses are not the IPU's.
  for (const u32 a : {Ipu::kCmd + 4, Ipu::kCtrl + 4, Ipu::kBp, Ipu::kTop}) EXPECT_TRUE(b.ipu.writeRegister(a, ~0ull));
  EXPECT_EQ(b.ctrl(), 0x07FF0000u);
  u64 v = 0;
  for (const u32 a : {0x10002008u, 0x10002024u, 0x10002040u, 0x10001FF0u}) {
    EXPECT_FALSE(b.ipu.writeRegister(a, 0)) << std::hex << a;
    if (a != 0x10002024u) {
      EXPECT_FALSE(b.ipu.readRegister(a, v)) << std::hex << a;
    }
  }
}

// A command word stored with SD arrives sign-extended: the code is in the
// low 32 bits.
TEST(IpuRegisters, SignExtendedSetthCountsAsSetth) {
  IpuBench b;
  EXPECT_TRUE(b.ipu.writeRegister(Ipu::kCmd, 0xFFFFFFFF90010002ull));
  EXPECT_EQ(b.ipu.counters[Ipu::kSetth], 1u);
  EXPECT_EQ(b.ipu.th0, 2u);
  EXPECT_EQ(b.ipu.th1, 1u);
  EXPECT_FALSE(b.busy());
  EXPECT_TRUE(b.ipu.error.empty());
}

// The machine's IPU: its matrices, its registers on the bus, its channels.
TEST(IpuWiring, TheMachinesIpu) {
  Memory m;
  Graphics g(m);
  m.graphics = &g;
  // The default intra matrix of the standard, and a flat non-intra one.
  const std::array<u8, 64> intra = {
      8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
      34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
      35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
  };
  EXPECT_EQ(g.ipu.intraMatrix, intra);
  for (const u8 w : g.ipu.nonIntraMatrix) EXPECT_EQ(w, 16);

  // SD of a sign-extended SETTH word.
  m.write<u64>(0xB0002000, 0xFFFFFFFF90030004ull);
  EXPECT_EQ(g.ipu.counters[Ipu::kSetth], 1u);
  EXPECT_EQ(g.ipu.th0, 4u);
  EXPECT_EQ(g.ipu.th1, 3u);

  // An FDEC fed by channel 4, started through its registers.
  const std::vector<u8> bytes = {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45};
  std::memcpy(m.hostPtr(0x3000, 16), bytes.data(), bytes.size());
  m.write<u32>(0x10002000, 0x40000000);  // FDEC: no input yet
  EXPECT_EQ(m.read<u32>(0x10002004), 0x80000000u);
  m.write<u32>(0x1000B410, 0x3000);
  m.write<u32>(0x1000B420, 1);
  m.write<u32>(0x1000B400, 0x101);  // STR, from memory
  EXPECT_EQ(m.read<u64>(0x10002000), 0xABCDEF01ull);
  EXPECT_EQ(m.read<u32>(0x10002004), 0u);
  EXPECT_EQ(m.read<u32>(0x10002030), 0xABCDEF01u);
  EXPECT_EQ(m.read<u32>(0x10002020), 1u << 16);  // FP 1
  // The output FIFO port and channel 3.
  g.ipu.output.assign(48, 0x5A);
  u128 q;
  m.read128(0x10007000, &q);
  EXPECT_EQ(q.ud[0], 0x5A5A5A5A5A5A5A5Aull);
  m.write<u32>(0x1000B010, 0x4000);
  m.write<u32>(0x1000B020, 2);
  m.write<u32>(0x1000B000, 0x100);  // STR, to memory
  EXPECT_EQ(m.read<u32>(0x4010), 0x5A5A5A5Au);
  EXPECT_TRUE(g.ipu.output.empty());
  EXPECT_EQ(m.timers.dmacStat & 0x18, 0x18u);
}

}  // namespace
