// The sound library's host functions as the game's IOP sound modules call
// them: arguments in a0-a3, the result in v0, the work done on the SPU2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "iop/iop_kernel.h"
#include "iop/spu2.h"
#include "support/iop_kernel_machine.h"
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

namespace {

using testing_support::IopKernelMachine;

// Entry codes: bit 0 the core, bits 1-5 the voice, bits 8-13 the register.
constexpr u32 entry(u32 core, u32 voice, u32 index) { return index << 8 | voice << 1 | core; }

TEST(LibsdRegisters, SetAndGetReachTheSpu2) {
  struct Case {
    s32 set, get;
    u32 entry, value;
    const char* what;
  };
  const Case cases[] = {
      {5, 6, entry(1, 3, Spu2::kParamPitch), 0x1234, "voice 3 pitch of core 1"},
      {5, 6, entry(0, 0, Spu2::kParamMasterLeft), 0x3FFF, "core 0 master volume"},
      {7, 8, entry(1, 0, Spu2::kSwitchDryLeft), 0xABCDEF, "core 1 dry-left voice mask"},
      {9, 10, entry(0, 7, Spu2::kAddrVoiceStart), 0x12340, "voice 7 start address"},
      {11, 12, 1 | Spu2::kAttrIrqOn << 1, 0x55, "core 1 IRQ attribute"},
  };
  for (const Case& c : cases) {
    IopKernelMachine x;
    EXPECT_EQ(x.call("libsd", c.set, {c.entry, c.value}), 0u) << c.what;
    EXPECT_EQ(x.call("libsd", c.get, {c.entry}), c.value) << c.what;
  }
  IopKernelMachine x;
  x.call("libsd", 11, {1 | Spu2::kAttrIrqOn << 1, 9});
  EXPECT_EQ(x.k.spu2.cores[1].attrs[Spu2::kAttrIrqOn], 9) << "attribute (a0 & 1, a0 >> 1 & 7)";
  EXPECT_EQ(x.k.spu2.cores[0].attrs[Spu2::kAttrIrqOn], 0);
}

TEST(LibsdRegisters, GetSwitchReadsEndFlagsZerosKeysAndStoredWords) {
  IopKernelMachine x;
  x.k.spu2.cores[1].endx = 0x00F00F;
  x.k.spu2.cores[1].switches[0x3] = 0x333;
  x.k.spu2.cores[1].switches[0x8] = 0x888;
  struct Case {
    u32 index, expected;
  };
  const Case cases[] = {{0x17, 0x00F00F}, {0x15, 0}, {0x16, 0}, {0x13, 0x333}, {0x08, 0x888}, {0x18, 0x888}};
  for (const Case& c : cases) EXPECT_EQ(x.call("libsd", 8, {entry(1, 0, c.index)}), c.expected) << c.index;
}

TEST(LibsdRegisters, NoteToPitch) {
  struct Case {
    u32 centre, centreFine, note, fine, expected;
  };
  const Case cases[] = {
      {60, 0, 60, 0, 4096},         // the centre
      {60, 5, 60, 5, 4096},         // equal fine tunes
      {60, 0, 72, 0, 8192},         // an octave up
      {60, 0, 84, 0, 16383},        // two octaves up: clamped
      {60, 0, 48, 0, 2048},         // an octave down
      {60, 0, 59, 0, 3866},         // a semitone down: 4096 * 2^(-1/12) = 3866.09
      {60, 0, 60, 64, 4216},        // half a semitone up: 4096 * 2^(1/24) = 4216.02
      {60, 0, 60, 0xFFC0, 3979},    // fine −64: 4096 * 2^(-1/24) = 3979.39
      {60, 64, 60, 0, 3979},        // the centre's fine tune counts the other way
      {0, 0, 0xFFFF, 0, 16383},     // notes are unsigned
      {0xFFFF, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    IopKernelMachine x;
    EXPECT_EQ(x.call("libsd", 13, {c.centre, c.centreFine, c.note, c.fine}), c.expected)
        << c.centre << " " << c.centreFine << " " << c.note << " " << c.fine;
  }
}

// Records at 0x10000, results at 0x10100.
constexpr u32 kRecords = 0x10000, kResults = 0x10100;
void writeRecords(IopKernelMachine& x, std::initializer_list<std::array<u32, 3>> records) {
  u32 at = kRecords;
  for (const auto& r : records) {
    x.k.write32(at, r[1] << 16 | r[0]);
    x.k.write32(at + 4, r[2]);
    at += 8;
  }
}

TEST(LibsdBatch, RunsEveryRecordAndWritesResultsWhenAsked) {
  for (const u32 results : {kResults, 0u}) {
    IopKernelMachine x;
    for (u32 i = 0; i < 6; ++i) x.k.write32(kResults + 4 * i, 0xEEEEEEEE);
    x.k.spu2.cores[0].endx = 0x42;
    writeRecords(x, {{1, entry(0, 2, Spu2::kParamPitch), 0x2000},
                     {5, 0x8000, 0xCAFEF00D},
                     {16, entry(0, 2, Spu2::kParamPitch), 0},
                     {18, entry(0, 0, Spu2::kSwitchEndx), 0},
                     {99, 0, 0},
                     {20, 1 << 1, 0}});
    x.k.spu2.cores[0].attrs[1] = 7;
    EXPECT_EQ(x.call("libsd", 15, {kRecords, results, 6}), 6u);
    EXPECT_EQ(x.k.spu2.cores[0].voices[2].pitch, 0x2000);
    EXPECT_EQ(x.k.read32(0x8000), 0xCAFEF00Du) << "type 5 writes IOP memory";
    const std::vector<u32> expected =
        results != 0 ? std::vector<u32>{0, 0, 0x2000, 0x42, 0, 7} : std::vector<u32>(6, 0xEEEEEEEE);
    EXPECT_EQ(x.m.words(kResults, 6), expected);
    EXPECT_TRUE(x.k.error.empty());
  }
}

// A result address outside memory faults on the first write: the batch ends
// there instead of running the rest for nothing.
TEST(LibsdBatch, AFaultEndsTheBatch) {
  for (const s32 number : {15, 16}) {
    IopKernelMachine x;
    writeRecords(x, {{1, entry(0, 0, Spu2::kParamPitch), 0x100}, {1, entry(0, 1, Spu2::kParamPitch), 0x200}});
    x.call("libsd", number, {kRecords, 0x01000000, 0xFFFFFFFF, 0xFFFFFF});
    EXPECT_FALSE(x.k.error.empty()) << number;
    EXPECT_EQ(x.k.spu2.cores[0].voices[0].pitch, 0x100) << number;
    EXPECT_EQ(x.k.spu2.cores[0].voices[1].pitch, 0) << number << ": nothing after the fault";
  }
}

TEST(LibsdBatch, OverVoicesRepeatsVoiceRegistersForTheMask) {
  IopKernelMachine x;
  writeRecords(x, {{1, entry(1, 9, Spu2::kParamPitch), 0x1800}, {2, entry(1, 0, Spu2::kSwitchDryLeft), 0x5}});
  EXPECT_EQ(x.call("libsd", 16, {kRecords, kResults, 2, 5}), 3u) << "type 1 twice, type 2 once";
  const Spu2::Core& core = x.k.spu2.cores[1];
  EXPECT_EQ(core.voices[0].pitch, 0x1800);
  EXPECT_EQ(core.voices[2].pitch, 0x1800);
  EXPECT_EQ(core.voices[9].pitch, 0) << "the record's own voice is replaced";
  EXPECT_EQ(core.switches[Spu2::kSwitchDryLeft], 5u);
  writeRecords(x, {{16, entry(1, 0, Spu2::kParamPitch), 0}, {19, entry(1, 0, Spu2::kAddrVoiceStart), 0}});
  x.k.spu2.cores[1].voices[3].startAddress = 0x300;
  EXPECT_EQ(x.call("libsd", 16, {kRecords, kResults, 2, 0xC}), 4u);
  x.k.spu2.cores[1].voices[2].startAddress = 0x200;
  EXPECT_EQ(x.call("libsd", 16, {kRecords, kResults, 2, 0xC}), 4u);
  EXPECT_EQ(x.m.words(kResults, 4), (std::vector<u32>{0x1800, 0, 0x200, 0x300})) << "voices 2 and 3, record by record";
  EXPECT_EQ(x.call("libsd", 16, {kRecords, kResults, 0, 0xFFFFFF}), 0u);
}

}  // namespace
