// The sound-driver server through real calls: each carries one sound-library
// command that lands on the SPU2's registers, and answers one word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

struct SdrBench : SifBench {
  uint32_t handle;
  // Bound when the member is initialized, before the body calls init(). It refers to whatever
  // sif.spu2 points to then.
  Spu2& spu = *sif.spu2;
  SdrBench() {
    init();
    handle = bound(0x80000701);
  }
  // Every sdrdrv call answers one word; only its first word is returned.
  uint32_t sdr(uint32_t function, const std::vector<uint32_t>& args) { return callWords(handle, function, args)[0]; }
};

// Entry codes: bit 0 core, bits 1-5 voice, bits 8-13 register index.
constexpr uint32_t entry(uint32_t core, uint32_t voice, uint32_t index) { return core | voice << 1 | index << 8; }

// An example of the entry codes: entry(1, 5, 2) is 1 | 5 << 1 | 2 << 8 = 0x20B. Functions 0x801x
// write a register and 0x802x read one.
TEST(SdrServer, RegisterCommands) {
  SdrBench b;
  Spu2& s = b.spu;
  // Function numbers carry the command in all but their low four bits.
  EXPECT_EQ(b.sdr(0x8011, {0, entry(1, 5, 2), 0x1234}), 0u);
  EXPECT_EQ(s.cores[1].voices[5].pitch, 0x1234);
  EXPECT_EQ(b.sdr(0x8020, {0, entry(1, 5, 2)}), 0x1234u);
  EXPECT_EQ(b.sdr(0x8010, {0, entry(0, 29, 0), 0x8123}), 0u) << "voice 29 acts on voice 5";
  EXPECT_EQ(s.cores[0].voices[5].volumeLeft, static_cast<int16_t>(0x8123));
  EXPECT_EQ(b.sdr(0x802F, {0, entry(0, 5, 6)}), 0x8123u) << "index 6 reads the left volume";
  EXPECT_EQ(b.sdr(0x8010, {0, entry(0, 0, 9), 0x3FFF}), 0u);
  EXPECT_EQ(s.cores[0].params[9], 0x3FFF) << "core parameter: master volume left";
  // 0xFFFFF is masked to 15 bits, giving 0x7FFF.
  EXPECT_EQ(b.sdr(0x8010, {0, entry(0, 2, 5), 0xFFFFF}), 0u);
  EXPECT_EQ(s.cores[0].voices[2].level, 0x7FFF) << "the envelope level keeps 15 bits";

  EXPECT_EQ(b.sdr(0x8030, {0, entry(1, 0, 8), 0xFF00FF00}), 0u);
  // 0xFF00FF00 & 0xFFFFFF leaves 0x00FF00.
  EXPECT_EQ(s.cores[1].switches[8], 0x0000FF00u) << "only the 24 voice bits count";
  EXPECT_EQ(b.sdr(0x8040, {0, entry(1, 0, 8)}), 0x0000FF00u);
  s.cores[0].endx = 0x20;
  s.cores[0].voices[5].startAddress = 0x5000;
  // Switch 0x15 with 0x20 sets bit 5, which keys on voice 5 of core 0. The voice starts from
  // startAddress, and endx is cleared.
  EXPECT_EQ(b.sdr(0x8030, {0, entry(0, 0, 0x15), 0x20}), 0u);
  EXPECT_TRUE(s.cores[0].voices[5].on) << "key on";
  EXPECT_EQ(s.cores[0].voices[5].nextAddress, 0x5000u);
  EXPECT_EQ(s.cores[0].endx, 0u);
  EXPECT_EQ(b.sdr(0x8040, {0, entry(0, 0, 0x15)}), 0u) << "key on reads 0";
  // Switch 0x16 with bit 5 keys voice 5 off, and the voice moves to phase 4.
  EXPECT_EQ(b.sdr(0x8030, {0, entry(0, 0, 0x16), 0x20}), 0u);
  EXPECT_EQ(s.cores[0].voices[5].phase, 4) << "key off: release";

  EXPECT_EQ(b.sdr(0x8050, {0, entry(0, 3, 0x21) | 1u << 13, 0xFF2345}), 0u);
  // 0xFF2345 & 0x1FFFFF gives 0x1F2345.
  EXPECT_EQ(s.cores[0].voices[3].loopAddress, 0x1F2345u) << "sound RAM addresses keep 21 bits";
  EXPECT_TRUE(s.cores[0].voices[3].loopSet);
  EXPECT_EQ(b.sdr(0x8060, {0, entry(0, 3, 0x21) | 1u << 13}), 0x1F2345u);
  EXPECT_EQ(b.sdr(0x8050, {0, entry(1, 0, 0x0F), 0x1000}), 0u);
  EXPECT_EQ(s.cores[1].addresses[15], 0x1000u) << "the IRQ address";

  EXPECT_EQ(b.sdr(0x8070, {0, 0x0105, 1}), 0u) << "byte entry 5: core 1, attribute 2";
  EXPECT_EQ(s.cores[1].attrs[2], 1);
  EXPECT_EQ(b.sdr(0x8080, {0, 0x05}), 1u);

  // 0x80F0 answers 1, and each function from 0x8110 to 0x81B0 in steps of 0x10 answers 0.
  EXPECT_EQ(b.sdr(0x80F0, {}), 1u);
  for (uint32_t f = 0x8110; f <= 0x81B0; f += 0x10) EXPECT_EQ(b.sdr(f, {}), 0u) << std::hex << f;

  s.cores[1].voices[0].on = true;
  // 0x8000 resets both cores. Both switch 8 and core 1's parameter 13 come back at their full
  // values.
  EXPECT_EQ(b.sdr(0x8000, {}), 0u);
  EXPECT_FALSE(s.cores[1].voices[0].on) << "init resets the cores";
  EXPECT_EQ(s.cores[0].switches[8], 0xFFFFFFu);
  EXPECT_EQ(s.cores[1].params[13], 0x7FFF);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << b.cpu.stopDetail;
}

TEST(SdrServer, VoiceTransfersStayInsideBothMemories) {
  SdrBench b;
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  b.writeIop(0x60000, data);
  // 64 bytes to sound RAM 0x1FFFF0: cut at its end.
  EXPECT_EQ(b.sdr(0x80D0, {0, 0, 0, 0x60000, 0x1FFFF0, 64}), 16u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, b.spu.soundRam.begin() + 0x1FFFF0));
  EXPECT_EQ(b.log().back(), "sdTrans 64 bytes iop 0x060000 -> spu 0x1FFFF0");
  // Back to the IOP with direction bit 0.
  EXPECT_EQ(b.sdr(0x80D0, {0, 0, 1, 0x70000, 0x1FFFF8, 8}), 8u);
  // The spu address 0x1FFFF8 holds data[8], the value 9 since data[i] = i + 1. That is the byte
  // that lands at IOP 0x70000.
  EXPECT_EQ(b.sif.iopPtr(0x70000, 1)[0], 9);
  EXPECT_EQ(b.log().back(), "sdTrans 8 bytes iop 0x070000 <- spu 0x1FFFF8");
  // An IOP range past IOP RAM does nothing.
  const size_t lines = b.sif.logLines.size();
  // 0x1FFFF0 + 64 runs past IOP RAM, and 0x100 + 0xFFFFFFF0 wraps past 32 bits. Both calls answer
  // 0 and log no transfer.
  EXPECT_EQ(b.sdr(0x80D0, {0, 0, 0, 0x1FFFF0, 0, 64}), 0u);
  EXPECT_EQ(b.sdr(0x80D0, {0, 0, 0, 0x100, 0, 0xFFFFFFF0}), 0u);
  EXPECT_EQ(b.sif.logLines.size(), lines + 2) << "only the two call lines";
}

TEST(SdrServer, BlockTransfersStartStopAndReport) {
  SdrBench b;
  Spu2::Stream& s = b.spu.streams[1];
  b.sif.iop->halfBlocks[1] = 7;
  // The args are channel, mode, IOP address and size. Mode 0x10 starts a looping stream at
  // position 0.
  EXPECT_EQ(b.sdr(0x80E0, {0, 3, 0x10, 0x48000, 0x2000}), 0u) << "channel 3 is stream 1";
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.iopAddress, 0x48000u);
  EXPECT_EQ(s.size, 0x2000u);
  EXPECT_EQ(s.position, 0u);
  EXPECT_EQ(b.sif.iop->halfBlocks[1], 0u) << "a restarted stream signals its halves from the first";
  EXPECT_EQ(b.log().back(), "sdBlockTrans loop ch1 iop 0x048000 size 8192");

  // Status: the half being played at bit 24, the IOP address reached below.
  struct Case {
    uint64_t position;
    uint32_t status;
  };
  // Each position step is 4 bytes, and the 0x2000-byte stream has two 0x1000-byte halves. For
  // example, position 1023 gives 0x48000 + 0xFFC, and 1024 gives 0x49000 with bit 24 set. Position
  // 2048 wraps to the start.
  const Case cases[] = {
      {0, 0x048000}, {1, 0x048004}, {1023, 0x048FFC}, {1024, 0x01049000}, {2047, 0x01049FFC}, {2048, 0x048000},
  };
  for (const Case& c : cases) {
    s.position = c.position;
    EXPECT_EQ(b.sdr(0x8100, {0, 1}), c.status) << c.position;
  }
  // Neither a stop nor a loop: nothing changes.
  s.position = 5;
  EXPECT_EQ(b.sdr(0x80E0, {0, 1, 0x01, 0x50000, 0x400}), 0u);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.iopAddress, 0x48000u);
  EXPECT_EQ(s.position, 5u);
  // Stop (mode & 3 == 2), also with the loop bit.
  EXPECT_EQ(b.sdr(0x80E0, {0, 1, 0x12, 0, 0}), 0u);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(b.sdr(0x8100, {0, 1}), 0u) << "no stream";
  // A stream below 8 bytes reports 0.
  b.sdr(0x80E0, {0, 0, 0x10, 0x48000, 4});
  EXPECT_EQ(b.sdr(0x8100, {0, 0}), 0u);
}

TEST(SdrServer, Batches) {
  SdrBench b;
  // count 3 at +2: set a parameter, skip an unknown operation, set an address.
  const std::vector<uint32_t> args = {3u << 16, 0,
                                      1u | entry(0, 4, 2) << 16, 0x0800,
                                      9u | entry(0, 4, 3) << 16, 0x1111,
                                      3u | (entry(1, 0, 0x0F)) << 16, 0x2000};
  EXPECT_EQ(b.sdr(0x81C0, args), 3u);
  EXPECT_EQ(b.spu.cores[0].voices[4].pitch, 0x0800);
  EXPECT_EQ(b.spu.cores[0].voices[4].adsr1, 0);
  EXPECT_EQ(b.spu.cores[1].addresses[15], 0x2000u);
  // Count 0 changes nothing and answers 0.
  const std::vector<uint32_t> none = {0, 0, 1u | entry(0, 4, 2) << 16, 0x0100};
  EXPECT_EQ(b.sdr(0x81D0, none), 0u);
  EXPECT_EQ(b.spu.cores[0].voices[4].pitch, 0x0800);
}

TEST(SdrServer, AnUnknownCommandStops) {
  SdrBench b;
  b.sdr(0x8095, {0, 1, 2});
  EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented);
  // The detail gives the function and the argument size: three words are 12 bytes.
  EXPECT_EQ(b.cpu.stopDetail, "sdrdrv command 0x8095 (12 bytes)");
}

}  // namespace
