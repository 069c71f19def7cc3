// The sound library's host functions as the game's IOP sound modules call
// them: arguments in a0-a3, the result in v0, the work done on the SPU2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/sif_bench.h"

namespace {

using testing_support::SifBench;

struct LibsdBench : SifBench {
  IopKernel& iop = *sif.iop;
  Spu2& spu = *sif.spu2;

  // Calls export `number` with a0 and a1; gives v0.
  u32 call(s32 number, u32 a0, u32 a1) {
    const u32 id = iop.hleLibraries.at("libsd").at(number);
    iop.regs.gpr[IopRegs::kA0] = a0;
    iop.regs.gpr[IopRegs::kA1] = a1;
    iop.regs.gpr[IopRegs::kV0] = 0xDEAD;
    iop.hle[id - 1].function();
    return iop.regs.gpr[IopRegs::kV0];
  }
  // The effect-attribute block: mode at +4, depths at +8 (left low, right high).
  void writeEffect(u8* at, u32 mode, u32 depths) {
    const u32 words[3] = {0, mode, depths};
    std::memcpy(at, words, sizeof words);
  }
};

TEST(Libsd, EffectAttributesExportIsNamedByLibraryAndNumber) {
  LibsdBench b;
  const u32 id = b.iop.hleLibraries.at("libsd").at(23);
  EXPECT_EQ(b.iop.hle.at(id - 1).name, "libsd#23");
}

// Mode 0x101 on core 1 with its end register at 0: preset 1 (0x26C0 bytes)
// ending at 0x1DFFFE, starting at (0x1DFFFF − 0x26C0 + 1) & ~1 = 0x1DD940,
// and the area cleared up to 0x1DFFFF; the block read through KSEG0.
TEST(Libsd, EffectAttributesLoadTheReverbOfTheCore) {
  LibsdBench b;
  std::fill(b.spu.soundRam.begin(), b.spu.soundRam.end(), u8{0x55});
  b.writeEffect(b.sif.iopPtr(0x20000, 12), 0x101, 0x9000'3000);
  EXPECT_EQ(b.call(23, 3, 0x80020000), 0u);  // a0 3: core 1
  const Spu2::Reverb& r = b.spu.cores[1].reverb;
  EXPECT_EQ(r.preset, &kReverbPresets[1]);
  EXPECT_EQ(r.workStart, 0x1DD940u);
  EXPECT_EQ(r.workEnd, 0x1DFFFEu);
  EXPECT_EQ(r.cursor, 0x1DD940u);
  EXPECT_EQ(r.outVolumeLeft, 0x3000);
  EXPECT_EQ(r.outVolumeRight, -0x7000);  // 0x9000 as a signed 16-bit depth
  EXPECT_EQ(b.spu.soundRam[0x1DD93F], 0x55) << "the byte before the area";
  EXPECT_EQ(b.spu.soundRam[0x1DD940], 0);
  EXPECT_EQ(b.spu.soundRam[0x1DFFFF], 0);
  EXPECT_EQ(b.spu.soundRam[0x1E0000], 0x55) << "the byte after the area";
  EXPECT_EQ(b.spu.cores[0].reverb.preset, nullptr) << "core 0 untouched";
}

TEST(Libsd, EffectModesWithoutAPresetSwitchTheReverbOff) {
  struct Case {
    u32 mode;
    const char* why;
  };
  const Case cases[] = {{0, "mode 0"}, {0x10A, "mode 10: above the table, nothing cleared"}, {0x300, "only flags"}};
  for (const Case& c : cases) {
    LibsdBench b;
    b.spu.setReverbMode(0, 2, 1, 1);
    b.spu.soundRam[0x1FFFFE] = 0x55;
    // In the scratchpad this time.
    b.writeEffect(&b.iop.scratchpad[0x100], c.mode, 0x0100'0200);
    EXPECT_EQ(b.call(23, 0, 0x1F800100), 0u) << c.why;
    const Spu2::Reverb& r = b.spu.cores[0].reverb;
    EXPECT_EQ(r.preset, nullptr) << c.why;
    EXPECT_EQ(r.outVolumeLeft, 0x200) << c.why << ": the depths are set all the same";
    EXPECT_EQ(r.outVolumeRight, 0x100) << c.why;
    EXPECT_EQ(b.spu.soundRam[0x1FFFFE], 0x55) << c.why;
  }
}

// A block that does not lie whole in IOP memory reads as mode 0, depths 0.
TEST(Libsd, EffectBlockOutsideIopMemoryTurnsTheReverbOff) {
  const u32 outside[] = {0x1FFFF8, 0x00800000, 0x1F8003F8, 0x1F000000};
  for (u32 address : outside) {
    LibsdBench b;
    b.spu.setReverbMode(1, 2, 0x1000, 0x1000);
    EXPECT_EQ(b.call(23, 1, address), 0u);
    const Spu2::Reverb& r = b.spu.cores[1].reverb;
    EXPECT_EQ(r.preset, nullptr) << std::hex << address;
    EXPECT_EQ(r.outVolumeLeft, 0) << std::hex << address;
    EXPECT_EQ(r.outVolumeRight, 0) << std::hex << address;
  }
}

}  // namespace
