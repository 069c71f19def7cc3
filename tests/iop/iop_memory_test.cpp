// IOP memory as R3000 code sees it: the decoding of every access width, the
// fault texts, texts read from IOP memory and host blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "iop/iop_kernel.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

// Set as the IOP pc before the accesses, so every fault text ends with this pc.
constexpr u32 kPc = 0x00012340;  // the pc the fault texts name
constexpr int kFault = -1;

// One probe of the address decoding: where a write and a read of width bytes must land, or that
// both must fault.
struct Access {
  u32 address;
  int width;      // bytes
  bool scratch;   // the target is the scratchpad rather than RAM
  int offset;     // in the target, or kFault
  const char* why;
};

// RAM is 2 MiB and mirrored while bits 21 and 22 vary, and the scratchpad is 1 KiB at 0x1F800000.
// Accesses crossing either end fault instead of wrapping: a word at 0x1FFFFE would need bytes up
// to 0x200001.
const Access kAccesses[] = {
    {0x80001000, 4, false, 0x1000, "KSEG0"},
    {0xA0001000, 4, false, 0x1000, "KSEG1"},
    {0x00201000, 4, false, 0x1000, "bit 21 ignored"},
    {0x00601000, 1, false, 0x1000, "bits 21 and 22 ignored"},
    {0x00001001, 4, false, 0x1001, "no alignment needed"},
    {0x001FFFFC, 4, false, 0x1FFFFC, "the last word of RAM"},
    {0x001FFFFE, 2, false, 0x1FFFFE, "the last halfword of RAM"},
    {0x001FFFFE, 4, false, kFault, "runs past the end of RAM, no wrap"},
    {0x001FFFFF, 2, false, kFault, "a halfword past the end of RAM"},
    {0x9F800010, 4, true, 0x10, "the scratchpad through KSEG0"},
    {0x1F800000, 1, true, 0, "the scratchpad's first byte"},
    {0x1F8003FE, 2, true, 0x3FE, "the scratchpad's last halfword"},
    {0x1F8003FE, 4, true, kFault, "a word running past the scratchpad"},
    {0x1F800400, 1, true, kFault, "just past the scratchpad"},
    {0x1F801070, 4, false, kFault, "a hardware register of the IOP"},
    {0x00800000, 4, false, kFault, "above the RAM mirrors"},
    {0x1F7FFFFC, 4, false, kFault, "just below the scratchpad"},
};

// Each value fills its width, so a truncated or misplaced store shows.
u32 valueOfWidth(int width) { return width == 1 ? 0xA5u : width == 2 ? 0xBEEFu : 0x12345678u; }

u32 readWidth(IopKernel& k, u32 address, int width) {
  return width == 1 ? k.read8(address) : width == 2 ? k.read16(address) : k.read32(address);
}

// Widths other than 1, 2 and 4 write nothing.
void writeWidth(IopKernel& k, u32 address, int width, u32 value) {
  if (width == 1) k.write8(address, static_cast<u8>(value));
  if (width == 2) k.write16(address, static_cast<u16>(value));
  if (width == 4) k.write32(address, value);
}

TEST(IopMemory, AccessesDecodeToRamTheScratchpadOrAFault) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  k.regs.pc = kPc;
  for (const Access& a : kAccesses) {
    const std::string why = text::format("{} (0x{:08X}, {} bytes)", a.why, a.address, a.width);
    const u32 value = valueOfWidth(a.width);
    if (a.offset == kFault) {
      // Copies of both memories taken before the faulting write, to prove it changed neither.
      const std::vector<u8> ram = k.ram;
      const auto scratchpad = k.scratchpad;
      // Cleared before each access because a fault records its text only when none is held yet.
      k.error.clear();
      writeWidth(k, a.address, a.width, value);
      EXPECT_EQ(k.error, text::format("IOP write{} at 0x{:08X} (pc 0x{:08X})", 8 * a.width, a.address, kPc)) << why;
      EXPECT_TRUE(ram == k.ram && scratchpad == k.scratchpad) << why << ": nothing written";
      k.error.clear();
      // A faulting read yields 0 and records its own text.
      EXPECT_EQ(readWidth(k, a.address, a.width), 0u) << why;
      EXPECT_EQ(k.error, text::format("IOP read{} at 0x{:08X} (pc 0x{:08X})", 8 * a.width, a.address, kPc)) << why;
      // hostBlock answers null for the same ranges that fault.
      EXPECT_EQ(k.hostBlock(a.address, a.width), nullptr) << why;
      continue;
    }
    k.error.clear();
    writeWidth(k, a.address, a.width, value);
    EXPECT_EQ(readWidth(k, a.address, a.width), value) << why;
    EXPECT_TRUE(k.error.empty()) << why << ": " << k.error;
    // Where the value must land, found from the expected offset rather than through the kernel's
    // decoding.
    u8* target = a.scratch ? &k.scratchpad[a.offset] : &k.ram[a.offset];
    u32 stored = 0;
    // Reads back width bytes raw; for narrow widths the upper bytes of stored stay 0.
    std::memcpy(&stored, target, a.width);
    EXPECT_EQ(stored, value) << why << ": little-endian at the target";
    EXPECT_EQ(k.hostBlock(a.address, a.width), target) << why;
  }
}

// Three faults at two pcs: only the first read's text survives.
TEST(IopMemory, TheFirstFaultKeepsItsText) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  k.regs.pc = kPc;
  k.read32(0x00800000);
  k.regs.pc = kPc + 4;
  k.write16(0x1F801070, 1);
  k.read8(0x1F800400);
  EXPECT_EQ(k.error, "IOP read32 at 0x00800000 (pc 0x00012340)");
}

// A pointer comes back only when the whole length fits inside RAM or inside the scratchpad.
TEST(IopMemory, HostBlocksCoverWholeRangesOnly) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  EXPECT_EQ(k.hostBlock(0x1000, 4), &k.ram[0x1000]);
  EXPECT_EQ(k.hostBlock(0xA0201000, 4), &k.ram[0x1000]) << "bit 21 and the segment are ignored";
  EXPECT_EQ(k.hostBlock(0x1FFFFC, 4), &k.ram[0x1FFFFC]);
  // 0x1FFFF0 + 16 ends exactly at 0x200000, so it fits; one byte more does not.
  EXPECT_EQ(k.hostBlock(0x1FFFF0, 16), &k.ram[0x1FFFF0]);
  EXPECT_EQ(k.hostBlock(0x1FFFF0, 17), nullptr) << "runs past the end of RAM";
  EXPECT_EQ(k.hostBlock(0x1FFFFD, 4), nullptr);
  // In 32 bits 0x1000 + 0xFFFFFFFF would wrap to 0xFFF and look in range.
  EXPECT_EQ(k.hostBlock(0x1000, 0xFFFFFFFF), nullptr) << "the end is computed without wrapping";
  EXPECT_EQ(k.hostBlock(0x9F800010, 8), &k.scratchpad[0x10]);
  EXPECT_EQ(k.hostBlock(0x1F800000, 0x400), &k.scratchpad[0]) << "the whole scratchpad";
  EXPECT_EQ(k.hostBlock(0x1F8003FC, 4), &k.scratchpad[0x3FC]);
  EXPECT_EQ(k.hostBlock(0x1F8003FD, 4), nullptr) << "runs past the end of the scratchpad";
  // 0xFFFFFFFF + 4 would wrap to 3.
  EXPECT_EQ(k.hostBlock(0xFFFFFFFF, 4), nullptr) << "no wrap past 4 GiB";
  EXPECT_EQ(k.hostBlock(0x01000000, 4), nullptr);
  EXPECT_TRUE(k.error.empty()) << "host blocks never fault";
}

TEST(IopMemory, StringsEndAtTheNulTheLimitOrTheEndOfMemory) {
  SifBench b;
  IopKernel& k = *b.sif.iop;
  const std::string path = "cdrom0:\\SOUND\\MODSD.IRX;1";
  std::memcpy(&k.ram[0x3000], path.c_str(), path.size() + 1);
  // A byte after the NUL, so a read that ignored the NUL would return more.
  k.ram[0x3000 + path.size() + 1] = 'x';
  EXPECT_EQ(k.readString(0x80003000), path);
  std::memset(&k.ram[0x4000], 'x', 2000);
  // 2000 bytes with no NUL: the text is cut at 1,024.
  EXPECT_EQ(k.readString(0x4000), std::string(1024, 'x')) << "at most 1,024 bytes";
  std::memset(&k.scratchpad[0x3FC], 'y', 4);
  EXPECT_EQ(k.readString(0x1F8003FC), "yyyy") << "ends at the end of the scratchpad";
  std::memset(&k.ram[0x1FFFFD], 'z', 3);
  EXPECT_EQ(k.readString(0x1FFFFD), "zzz") << "ends at the end of RAM";
  // A hardware register address yields an empty text and sets no error.
  EXPECT_EQ(k.readString(0x1F801070), "") << "outside IOP memory";
  EXPECT_TRUE(k.error.empty()) << "texts never fault: " << k.error;
}

}  // namespace
