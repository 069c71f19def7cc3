// SIF DMA into the recording SIF link: the copy into IOP RAM, the command
// packet handed over at once, the ranges that stop the run, and the SIF
// register calls.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "support/kernel_bench.h"

namespace {

using namespace testing_support;

constexpr uint32_t kDescriptors = 0x6000;

struct Descriptor {
  uint32_t source, destination, size;
};

struct SifBench : KernelBench {
  void describe(const std::vector<Descriptor>& list) {
    std::vector<uint32_t> words;
    for (const Descriptor& d : list) words.insert(words.end(), {d.source, d.destination, d.size, 0xA77A});
    writeWords(kDescriptors, words);
  }
  // Bytes counting up from `first` at an EE address.
  void fill(uint32_t address, uint32_t size, uint8_t first) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    std::memcpy(mem.hostPtr(address, size), bytes.data(), size);
  }
  std::vector<uint8_t> iop(uint32_t address, uint32_t size) {
    return {sif.iopRam.begin() + address, sif.iopRam.begin() + address + size};
  }
  std::vector<uint8_t> ee(uint32_t address, uint32_t size) {
    const uint8_t* p = mem.hostPtr(address, size);
    return {p, p + size};
  }
};

TEST(EeKernelSifDma, APacketIntoTheCommandBufferIsHandedToTheLinkAtOnce) {
  SifBench b;
  b.fill(0x7000, 64, 1);
  b.describe({{0x7000, 0x10000, 64}});
  EXPECT_EQ(b.call(0x77, kDescriptors, 1), 1);
  EXPECT_EQ(b.iop(0x10000, 64), b.ee(0x7000, 64));
  ASSERT_EQ(b.sif.commands.size(), 1u);
  EXPECT_EQ(b.sif.commands[0].address, Sif::kCommandBuffer);
  EXPECT_EQ(b.sif.commands[0].packet, b.ee(0x7000, 64));
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(b.kernel.traceCount, 0u) << "SIF DMA is not traced";
}

TEST(EeKernelSifDma, SeveralDescriptorsCopyInOrderWithUnroundedSizes) {
  SifBench b;
  b.fill(0x7000, 256, 0x40);
  // A data block first, then the packet that refers to it: the link sees the
  // data in place when the packet arrives. The destination is an IOP address
  // in any of its views (masked to 21 bits).
  b.describe({{0x7000, 0x00020000, 37}, {0x80007100, 0xBC010000, 48}, {0x70000000, 0x00030000, 16}});
  std::memset(b.mem.scratchpad.data(), 0x5A, 16);
  EXPECT_EQ(b.call(0x77, kDescriptors, 3), 1);
  EXPECT_EQ(b.iop(0x20000, 37), b.ee(0x7000, 37));
  EXPECT_EQ(b.iop(0x20025, 1), std::vector<uint8_t>{0}) << "37 bytes, not rounded up";
  EXPECT_EQ(b.iop(0x10000, 48), b.ee(0x7100, 48));
  EXPECT_EQ(b.iop(0x30000, 16), std::vector<uint8_t>(16, 0x5A)) << "from the scratchpad";
  ASSERT_EQ(b.sif.commands.size(), 1u);
  EXPECT_EQ(b.call(0x77, kDescriptors, 0), 2) << "every call takes the next id";
}

TEST(EeKernelSifDma, ARangeOutsideEitherMemoryStopsTheRun) {
  const struct {
    Descriptor bad;
    const char* detail;
  } cases[] = {
      {{0x7000, 0x1FFFF0, 32}, "SIF DMA 0x00007000 -> iop 0x001FFFF0 (32 bytes) out of range"},
      {{0x7000, 0xBC1FFFF0, 17}, "SIF DMA 0x00007000 -> iop 0xBC1FFFF0 (17 bytes) out of range"},
      {{0x01FFFFF0, 0x20000, 32}, "SIF DMA 0x01FFFFF0 -> iop 0x00020000 (32 bytes) out of range"},
      {{0x0A000000, 0x20000, 16}, "SIF DMA 0x0A000000 -> iop 0x00020000 (16 bytes) out of range"},
      // The scratchpad holds 16 KiB: a source running past it is no memory.
      {{0x70003FF0, 0x20000, 32}, "SIF DMA 0x70003FF0 -> iop 0x00020000 (32 bytes) out of range"},
      // Sizes near 4 GiB do not wrap the range tests round.
      {{0x7000, 0x20000, 0xFFFFFFF0}, "SIF DMA 0x00007000 -> iop 0x00020000 (4294967280 bytes) out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    SifBench b;
    b.fill(0x7000, 32, 1);
    // The bad descriptor in the middle: the first is copied, the last is not.
    b.describe({{0x7000, 0x40000, 32}, c.bad, {0x7000, 0x10000, 32}});
    EXPECT_EQ(b.call(0x77, kDescriptors, 3), 1);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kUnimplemented);
    EXPECT_EQ(b.cpu.stopDetail, c.detail);
    EXPECT_EQ(b.iop(0x40000, 32), b.ee(0x7000, 32));
    EXPECT_TRUE(b.sif.commands.empty());
    EXPECT_EQ(b.iop(0x10000, 32), std::vector<uint8_t>(32, 0));
  }
}

TEST(EeKernelSifDma, TheLastBytesOfIopRamAndOfTheScratchpadCanBeReached) {
  SifBench b;
  b.fill(0x7000, 16, 9);
  std::memset(b.mem.scratchpad.data() + 0x3FF0, 0x66, 16);
  b.describe({{0x7000, 0x1FFFF0, 16}, {0x70003FF0, 0x1FFFE0, 16}});
  b.call(0x77, kDescriptors, 2);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
  EXPECT_EQ(b.iop(0x1FFFF0, 16), b.ee(0x7000, 16));
  EXPECT_EQ(b.iop(0x1FFFE0, 16), std::vector<uint8_t>(16, 0x66));
}

// The descriptor count is the game's: when the descriptors themselves run
// into unmapped memory the loop ends there, at once.
TEST(EeKernelSifDma, DescriptorsPastMemoryEndTheTransfer) {
  SifBench b;
  const uint32_t last = Memory::kRamSize - 16;
  b.fill(0x7000, 16, 3);
  b.writeWords(last, {0x7000, 0x20000, 16, 0});
  EXPECT_EQ(b.call(0x77, last, 0xFFFFFFFF), 1);
  EXPECT_EQ(b.iop(0x20000, 16), b.ee(0x7000, 16));
  EXPECT_EQ(b.mem.error, "read32 from unmapped 0x02000000");
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << "the run loop reports the memory fault";
}

TEST(EeKernelSifDma, SifRegisters) {
  SifBench b;
  EXPECT_EQ(b.call(0x7A, 2), 0x10000);
  EXPECT_EQ(b.call(0x7A, 4), 0x70000);
  EXPECT_EQ(b.call(0x7A, 0x80000002), 0) << "a register never written reads 0";
  EXPECT_EQ(b.call(0x79, 0x80000002, 0xFFFF1234), 0);
  EXPECT_EQ(b.call(0x7A, 0x80000002), static_cast<int64_t>(KernelBench::sext(0xFFFF1234)));
  // Register 4 loses the bits written.
  EXPECT_EQ(b.call(0x79, 4, 0x20000), 0);
  EXPECT_EQ(b.sif.registers[4], 0x50000u);
  EXPECT_EQ(b.call(0x79, 2, 0x12345), 0);
  EXPECT_EQ(b.sif.registers[2], 0x12345u);
}

TEST(SifLink, IopPointersStayInsideIopRam) {
  Memory mem;
  Cpu cpu{mem};
  Iso9660 disc;
  Sif sif{cpu, disc};
  EXPECT_EQ(sif.iopRam.size(), Sif::kIopRamSize);
  EXPECT_EQ(sif.iopPtr(0x1000, 16), sif.iopRam.data() + 0x1000);
  EXPECT_EQ(sif.iopPtr(0xBFC01000, 16), sif.iopRam.data() + 0x1000) << "addresses wrap at 2 MiB";
  EXPECT_EQ(sif.iopPtr(0x1FFFFF, 1), sif.iopRam.data() + 0x1FFFFF);
  EXPECT_EQ(sif.iopPtr(0x1FFFFF, 2), nullptr);
  EXPECT_EQ(sif.iopPtr(0x10, 0xFFFFFFFF), nullptr);
  EXPECT_EQ(sif.registers, (std::map<uint32_t, uint32_t>{{2, 0x10000}, {4, 0x70000}}));
}

}  // namespace
