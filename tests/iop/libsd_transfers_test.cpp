// The sound library's transfers: voice data between IOP RAM and sound RAM,
// looping block transfers played from IOP RAM, and the callbacks that signal
// them, run as IOP code would meet them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/iop_kernel_machine.h"

namespace {

using testing_support::IopKernelMachine;
using Trace = std::vector<u32>;

constexpr u32 kStack = 0x1F0000;  // sp of the calls; the fifth argument at +16
constexpr u32 kBuffer = 0x40000;

// Export 17 with the size as the fifth argument on the stack.
u32 voiceTransfer(IopKernelMachine& x, u32 channel, u32 mode, u32 iop, u32 spu, u32 size) {
  // The handler reads the size from sp + 16, so sp is set to kStack first and the size is written
  // at that same offset; the four other arguments go in a0-a3.
  x.k.regs.gpr[IopRegs::kSp] = kStack;
  x.k.write32(kStack + 16, size);
  return x.call("libsd", 17, {channel, mode, iop, spu});
}

// The 0x1000 bytes start at 0x1FF800, but sound RAM ends at 0x1FFFFF, so only 0x200000 − 0x1FF800
// = 0x800 bytes move and that count is the result.
TEST(LibsdTransfers, VoiceTransferIsCutAtTheEndOfSoundRam) {
  IopKernelMachine x;
  // Byte i holds i * 7 + 1 truncated to 8 bits, so each landing place can be checked; the last
  // byte moved, i = 0x7FF, must sit at 0x1FFFFF.
  for (u32 i = 0; i < 0x1000; ++i) x.k.write8(kBuffer + i, static_cast<u8>(i * 7 + 1));
  EXPECT_EQ(voiceTransfer(x, 0, 0, kBuffer, 0x1FF800, 0x1000), 0x800u);
  const std::vector<u8>& ram = x.k.spu2.soundRam;
  EXPECT_EQ(ram[0x1FF800], 1);
  EXPECT_EQ(ram[0x1FFFFF], static_cast<u8>(0x7FF * 7 + 1));
  EXPECT_EQ(ram[0], 0) << "nothing wraps to the start";
}

TEST(LibsdTransfers, VoiceTransferDirectionByMode) {
  struct Case {
    u32 mode;
    bool toIop;
  };
  // In these cases only modes 1 and 0x11 copy sound RAM into IOP RAM, while 0, 2 and 3 copy IOP
  // RAM into sound RAM.
  const Case cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {0x11, true}};
  for (const Case& c : cases) {
    IopKernelMachine x;
    // The two sides start with different bytes, 0xAA and 0x55, so whichever value both ends hold
    // shows the direction.
    std::fill(x.k.spu2.soundRam.begin() + 0x2000, x.k.spu2.soundRam.begin() + 0x2010, u8{0xAA});
    for (u32 i = 0; i < 16; ++i) x.k.write8(kBuffer + i, 0x55);
    EXPECT_EQ(voiceTransfer(x, 1, c.mode, kBuffer, 0x2000, 16), 16u) << c.mode;
    const u8 expected = c.toIop ? 0xAA : 0x55;
    EXPECT_EQ(x.k.read8(kBuffer + 15), expected) << c.mode;
    EXPECT_EQ(x.k.spu2.soundRam[0x200F], expected) << c.mode;
  }
}

// The transfer reports 0 bytes, yet its callback still runs, with the
// channel, its argument and the installer's gp.
TEST(LibsdTransfers, CallbacksRunForTransfersThatMovedNothing) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  x.k.regs.gpr[IopRegs::kGp] = 0x1234;
  x.call("libsd", 26, {1, x.fn("record_registers"), 0x66});
  // gp is cleared after the install, so the 0x1234 seen later can only be the gp saved when the
  // callback was installed.
  x.k.regs.gpr[IopRegs::kGp] = 0;
  EXPECT_EQ(voiceTransfer(x, 1, 0, 0x1FFF00, 0, 0x200), 0u);
  ASSERT_EQ(x.k.interrupts.size(), 1u);
  // Advancing delivers the queued interrupt, and record_registers stores its a0, a1 and gp at
  // registers_seen.
  x.advance(4096);
  EXPECT_EQ(x.m.words(x.fn("registers_seen"), 3), (std::vector<u32>{1, 0x66, 0x1234}));
}

TEST(LibsdTransfers, TransferCallbackFormsAndOneShotBlocks) {
  IopKernelMachine x;
  ASSERT_TRUE(x.placed);
  x.k.regs.gpr[IopRegs::kGp] = 0x4321;
  // Export 21 installs the transfer callback for channel 0 and keeps the caller's gp in
  // transferGp.
  x.call("libsd", 21, {0, x.fn("note_arguments")});
  EXPECT_EQ(x.k.transferGp[0], 0x4321u);
  // Without the 0x10 used by the looping tests, channel 0 gets a one-shot block that leaves its
  // stream inactive.
  EXPECT_EQ(x.call("libsd", 18, {0, 0, kBuffer, 0x400}), 0u) << "one-shot: queued at once";
  EXPECT_FALSE(x.k.spu2.streams[0].active);
  x.advance(4096);
  EXPECT_EQ(x.trace(), (Trace{0, 0}));
  EXPECT_EQ(x.call("libsd", 19, {0}), 1u);
}

TEST(LibsdTransfers, IrqCallbackAndHandlerForms) {
  struct Case {
    s32 number;
    Trace expected;
  };
  // The export 22 form calls back with 0 and 0, while export 27 passes the IRQ flags (3) and the
  // argument given at install (0x99).
  const Case cases[] = {{22, {0, 0}}, {27, {3, 0x99}}};
  for (const Case& c : cases) {
    IopKernelMachine x;
    ASSERT_TRUE(x.placed);
    x.k.regs.gpr[IopRegs::kGp] = 0x777;
    x.call("libsd", c.number, {x.fn("note_arguments"), 0x99});
    EXPECT_EQ(x.k.spuIrqGp, 0x777u);
    // Setting the flags raises the SPU2 interrupt that advance delivers to the installed function.
    x.k.spu2.irqFlags = 3;
    x.advance(4096);
    EXPECT_EQ(x.trace(), c.expected) << c.number;
  }
}

// 0x2000 bytes: 2,048 stereo samples, half at 1,024.
TEST(LibsdTransfers, LoopingBlockStatusAndStop) {
  IopKernelMachine x;
  EXPECT_EQ(x.call("libsd", 20, {1}), 0u) << "no transfer";
  // A stale half count is planted so that the restart below can be seen to clear it.
  x.k.halfBlocks[1] = 9;
  EXPECT_EQ(x.call("libsd", 18, {1, 0x10, kBuffer, 0x2000}), 0u);
  EXPECT_EQ(x.k.halfBlocks[1], 0u) << "a restarted transfer signals halves from the first";
  Spu2::Stream& s = x.k.spu2.streams[1];
  EXPECT_TRUE(s.active);
  struct Step {
    u64 position;
    u32 status;
  };
  // Each stereo sample takes 4 bytes, so position 1023 gives kBuffer + 0xFFC; from 1024 on, bit 24
  // marks the second half, and 2048 wraps back to the start.
  const Step steps[] = {{0, kBuffer}, {1023, kBuffer + 0xFFC}, {1024, 1u << 24 | (kBuffer + 0x1000)},
                        {2047, 1u << 24 | (kBuffer + 0x1FFC)}, {2048, kBuffer}, {3072, 1u << 24 | (kBuffer + 0x1000)}};
  for (const Step& step : steps) {
    s.position = step.position;
    EXPECT_EQ(x.call("libsd", 20, {1}), step.status) << step.position;
  }
  EXPECT_EQ(x.call("libsd", 20, {0}), 0u) << "the other channel";
  EXPECT_EQ(x.call("libsd", 18, {1, 2, 0, 0}), 0u);
  EXPECT_FALSE(s.active) << "mode 2 stops";
  x.call("libsd", 18, {1, 0x10, kBuffer, 0x2000});
  // a0 3 selects channel 3 & 1 = 1.
  EXPECT_EQ(x.call("libsd", 30, {3}), 0u);
  EXPECT_FALSE(s.active) << "export 30 stops channel a0 & 1";
}

}  // namespace
