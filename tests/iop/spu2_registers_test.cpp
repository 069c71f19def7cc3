// Sound-processor registers: entry codes, parameters, switches, addresses,
// core attributes, reset values, key on and key off.
#include <gtest/gtest.h>

#include <memory>

#include "iop/spu2.h"
#include "support/spu2_setup.h"

namespace {

using testing_support::spuEntry;

// Each test gets a freshly constructed Spu2 with no reset call, so the zero pitch expected on core
// 0 voice 5 is the constructed state.
class Spu2Registers : public ::testing::Test {
protected:
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
};

TEST_F(Spu2Registers, EntryCodeSelectsCoreVoiceAndRegister) {
  // Voice numbers 24-31 act on voices 0-7: 29 is voice 5.
  spu->setParam(spuEntry(1, 29, Spu2::kParamPitch), 0x1234);
  EXPECT_EQ(spu->cores[1].voices[5].pitch, 0x1234);
  // The same voice number on core 0 stays at 0, so only the core bits of the entry choose the
  // core.
  EXPECT_EQ(spu->cores[0].voices[5].pitch, 0);
  // Reading through voice 5 finds the value written through voice 29, so both numbers name one
  // voice.
  EXPECT_EQ(spu->getParam(spuEntry(1, 5, Spu2::kParamPitch)), 0x1234u);

  // Voice address registers carry index 0x20-0x22: bit 13 of the entry.
  const u32 start = spuEntry(0, 31, Spu2::kAddrVoiceStart);
  EXPECT_NE(start & 0x2000, 0u);
  spu->setAddr(start, 0xFFE01230);  // masked to 21 bits
  // 0xFFE01230 & 0x1FFFFF leaves 0x001230, and voice 31 lands on voice 7.
  EXPECT_EQ(spu->cores[0].voices[7].startAddress, 0x001230u);
  spu->setAddr(spuEntry(0, 7, Spu2::kAddrVoiceLoop), 0x4560);
  EXPECT_EQ(spu->cores[0].voices[7].loopAddress, 0x4560u);
  // Writing the loop address also sets loopSet.
  EXPECT_TRUE(spu->cores[0].voices[7].loopSet);
  spu->setAddr(spuEntry(0, 7, Spu2::kAddrVoiceNext), 0x7890);
  EXPECT_EQ(spu->cores[0].voices[7].nextAddress, 0x7890u);
  EXPECT_EQ(spu->getAddr(spuEntry(0, 7, Spu2::kAddrVoiceStart)), 0x1230u);
  EXPECT_EQ(spu->getAddr(spuEntry(0, 7, Spu2::kAddrVoiceLoop)), 0x4560u);
  EXPECT_EQ(spu->getAddr(spuEntry(0, 7, Spu2::kAddrVoiceNext)), 0x7890u);

  // Other indices are core address registers by index & 0xF, with or without bit 13.
  spu->setAddr(spuEntry(1, 3, 0x0D), 0x3FFFFF);
  // 0x3FFFFF keeps its low 21 bits, 0x1FFFFF, and the voice bits (3) play no part.
  EXPECT_EQ(spu->cores[1].addresses[Spu2::kAddrReverbEnd], 0x1FFFFFu);
  spu->setAddr(spuEntry(1, 3, 0x2F), 0x1230);
  // 0x2F & 0xF = 0xF, the IRQ address, even with bit 13 set.
  EXPECT_EQ(spu->cores[1].addresses[Spu2::kAddrIrq], 0x1230u);
  // A read with bit 13 clear reaches the same register.
  EXPECT_EQ(spu->getAddr(spuEntry(1, 0, 0x0F)), 0x1230u);
}

TEST_F(Spu2Registers, VoiceAndCoreParameters) {
  // e names core 0, voice 2, index 0; each case ORs its index in at bit 8.
  const u32 e = spuEntry(0, 2, 0);
  struct Case {
    u32 index;
    u32 written;
    u32 readBack;
  };
  const Case cases[] = {
      {Spu2::kParamVolumeLeft, 0x12345678, 0x5678},
      {Spu2::kParamVolumeRight, 0xFFFF8001, 0x8001},
      {Spu2::kParamPitch, 0x10003FFF, 0x3FFF},
      {Spu2::kParamAdsr1, 0xABCDEF01, 0xEF01},
      {Spu2::kParamAdsr2, 0x00019876, 0x9876},
      {Spu2::kParamLevel, 0xFFFF, 0x7FFF},  // the level keeps 15 bits
  };
  for (const Case& c : cases) {
    spu->setParam(e | c.index << 8, c.written);
    EXPECT_EQ(spu->getParam(e | c.index << 8), c.readBack) << "index " << c.index;
  }
  // 0x8001 read as signed 16 bits is −32,767.
  EXPECT_EQ(spu->cores[0].voices[2].volumeRight, -32767);
  // 0xFFFF keeps its low 15 bits, giving 0x7FFF.
  EXPECT_EQ(spu->cores[0].voices[2].level, 0x7FFF);

  // 6 and 7 read the volumes and write nothing.
  spu->setParam(e | 6 << 8, 0x1111);
  spu->setParam(e | 7 << 8, 0x2222);
  // These reads return 0x5678 and 0x8001 from the cases above, so the 0x1111 and 0x2222 writes
  // were dropped.
  EXPECT_EQ(spu->getParam(e | 6 << 8), 0x5678u);
  EXPECT_EQ(spu->getParam(e | 7 << 8), 0x8001u);

  // 8-63 are the core's parameters by index & 0x1F, whatever the voice bits.
  spu->setParam(spuEntry(1, 9, 0x29), 0xDEADBEEF);
  // 0x29 & 0x1F = 9, and voice 9 is ignored. The parameter is stored as s32, so 0xDEADBEEF comes
  // back as the same bit pattern.
  EXPECT_EQ(spu->cores[1].params[9], static_cast<s32>(0xDEADBEEF));
  EXPECT_EQ(spu->getParam(spuEntry(1, 0, 0x09)), 0xDEADBEEFu);
  spu->setParam(spuEntry(1, 0, 0x3F), 7);
  // 0x3F & 0x1F = 0x1F, the last of the 32 parameters.
  EXPECT_EQ(spu->cores[1].params[0x1F], 7);
}

TEST_F(Spu2Registers, SwitchesKeepTwentyFourBits) {
  spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchDryLeft), 0xFFFFFFFF);
  // 0xFFFFFFFF keeps its low 24 bits.
  EXPECT_EQ(spu->cores[1].switches[8], 0xFFFFFFu);
  spu->setSwitch(spuEntry(1, 0, 0x1B), 0x123456);  // index & 0xF
  // 0x1B & 0xF = 0xB.
  EXPECT_EQ(spu->cores[1].switches[0xB], 0x123456u);
  EXPECT_EQ(spu->getSwitch(spuEntry(1, 0, 0x0B)), 0x123456u);

  spu->setSwitch(spuEntry(0, 0, Spu2::kSwitchEndx), 0xFF00FF);
  // The ENDX switch is kept in core.endx, outside the switches array.
  EXPECT_EQ(spu->cores[0].endx, 0xFF00FFu);
  EXPECT_EQ(spu->getSwitch(spuEntry(0, 0, Spu2::kSwitchEndx)), 0xFF00FFu);
  // Key on and key off read 0 and store nothing.
  spu->setSwitch(spuEntry(0, 0, Spu2::kSwitchKeyOn), 0);
  spu->setSwitch(spuEntry(0, 0, Spu2::kSwitchKeyOff), 0x5);
  EXPECT_EQ(spu->getSwitch(spuEntry(0, 0, Spu2::kSwitchKeyOn)), 0u);
  EXPECT_EQ(spu->getSwitch(spuEntry(0, 0, Spu2::kSwitchKeyOff)), 0u);
  // Slots 5 and 6 hold nothing after the key writes.
  EXPECT_EQ(spu->cores[0].switches[5], 0u);
  EXPECT_EQ(spu->cores[0].switches[6], 0u);
}

TEST_F(Spu2Registers, CoreAttributesByBitsOneToThree) {
  // Bit 0 picks the core, and bits 1-3 pick the attribute.
  spu->setCoreAttr(0x3, 11);   // core 1, attribute 1
  spu->setCoreAttr(0x14, -2);  // core 0, attribute (0x14 >> 1) & 7 = 2
  EXPECT_EQ(spu->cores[1].attrs[Spu2::kAttrReverbOn], 11);
  EXPECT_EQ(spu->cores[0].attrs[Spu2::kAttrIrqOn], -2);
  EXPECT_EQ(spu->getCoreAttr(0x3), 11);
  // 0x4 reads core 0, attribute 2, the same as 0x14, because & 7 drops bit 4.
  EXPECT_EQ(spu->getCoreAttr(0x4), -2);
}

TEST_F(Spu2Registers, ResetSetsMasksAndInputVolumesAndKeepsTheRest) {
  spu->cores[0].voices[3].on = true;
  spu->cores[1].params[9] = 5;
  spu->cores[1].attrs[1] = 1;
  spu->cores[0].endx = 7;
  spu->cores[1].reverb.inLeft = 9;
  spu->streams[1] = {true, 0x1000, 0x2000, 77};
  spu->irqFlags = 2;
  spu->soundRam[0x1234] = 0xAB;

  // Reset clears each core's registers, reverb state and voices, but leaves the streams, irqFlags
  // and sound RAM as they were.
  spu->reset();
  for (const Spu2::Core& core : spu->cores) {
    for (u32 s = 0; s < 16; ++s) {
      // Switches 8-11 come back at 0xFFFFFF and all other switches at 0.
      EXPECT_EQ(core.switches[s], s >= 8 && s <= 11 ? 0xFFFFFFu : 0u) << "switch " << s;
    }
    // Only parameters 13 and 14 are nonzero after reset, at 0x7FFF.
    for (u32 p = 0; p < 32; ++p) EXPECT_EQ(core.params[p], p == 13 || p == 14 ? 0x7FFF : 0) << "param " << p;
    for (s32 a : core.attrs) EXPECT_EQ(a, 0);
    for (u32 a : core.addresses) EXPECT_EQ(a, 0u);
    EXPECT_EQ(core.endx, 0u);
    EXPECT_EQ(core.reverb.inLeft, 0);
    EXPECT_EQ(core.reverb.preset, nullptr);
    for (const Spu2::Voice& v : core.voices) EXPECT_FALSE(v.on);
  }
  // A stream that was active keeps playing from position 77 after reset.
  EXPECT_TRUE(spu->streams[1].active);
  EXPECT_EQ(spu->streams[1].position, 77u);
  EXPECT_EQ(spu->irqFlags, 2u);
  EXPECT_EQ(spu->soundRam[0x1234], 0xAB);
}

TEST_F(Spu2Registers, KeyOnUsesTheValueBitsAndStartsEachVoiceAfresh) {
  Spu2::Core& core = spu->cores[1];
  for (int v : {0, 5, 6}) {
    Spu2::Voice& voice = core.voices[v];
    voice.startAddress = 0x1000 * (v + 1);
    voice.nextAddress = 0x12340;
    voice.level = 300;
    voice.stepWait = 4;
    voice.counter = 0x5123;
    voice.history1 = 1;
    voice.history2 = 2;
    voice.previous = 3;
    voice.loopSet = true;
    voice.decoded = true;
  }
  core.endx = 0xFFFFFF;
  // The entry names voice 6; only the value's bits (voices 0 and 5) count.
  spu->setSwitch(spuEntry(1, 6, Spu2::kSwitchKeyOn), 0xFF000021);
  for (int v : {0, 5}) {
    const Spu2::Voice& voice = core.voices[v];
    EXPECT_TRUE(voice.on);
    EXPECT_EQ(voice.phase, Spu2::kPhaseAttack);
    // Key on restarts each keyed voice at its start address: 0x1000 for voice 0 and 0x6000 for
    // voice 5.
    EXPECT_EQ(voice.nextAddress, 0x1000u * (v + 1));
    EXPECT_EQ(voice.level, 0);
    EXPECT_EQ(voice.stepWait, 0);
    EXPECT_EQ(voice.counter, 0u);
    EXPECT_EQ(voice.history1, 0);
    EXPECT_EQ(voice.history2, 0);
    EXPECT_EQ(voice.previous, 0);
    EXPECT_FALSE(voice.loopSet);
    EXPECT_FALSE(voice.decoded);
  }
  EXPECT_FALSE(core.voices[6].on);
  // Voice 6, named only by the entry, keeps its level of 300.
  EXPECT_EQ(core.voices[6].level, 300);
  // Key on clears the ENDX bits of the keyed voices: 0xFFFFFF & ~0x21 = 0xFFFFDE.
  EXPECT_EQ(core.endx, 0xFFFFDEu);
  // Key on touches no voice of the other core.
  EXPECT_FALSE(spu->cores[0].voices[0].on);
}

TEST_F(Spu2Registers, KeyOffReleasesOnlyVoicesThatSound) {
  Spu2::Core& core = spu->cores[0];
  core.voices[1] = {.on = true, .phase = Spu2::kPhaseSustain, .level = 0x4000, .stepWait = 9};
  core.voices[2] = {.on = false, .phase = Spu2::kPhaseOff, .stepWait = 9};
  core.voices[3] = {.on = true, .phase = Spu2::kPhaseAttack, .stepWait = 9};
  // 0b0110 selects voices 1 and 2.
  spu->setSwitch(spuEntry(0, 0, Spu2::kSwitchKeyOff), 0b0110);
  EXPECT_EQ(core.voices[1].phase, Spu2::kPhaseRelease);
  // Release restarts the step timer but keeps the level, so the release falls from 0x4000.
  EXPECT_EQ(core.voices[1].stepWait, 0);
  EXPECT_EQ(core.voices[1].level, 0x4000);
  EXPECT_EQ(core.voices[2].phase, Spu2::kPhaseOff);
  // Voice 2 was off, so key off changes neither its phase nor its wait.
  EXPECT_EQ(core.voices[2].stepWait, 9);
  EXPECT_EQ(core.voices[3].phase, Spu2::kPhaseAttack);  // not in the mask
}

}  // namespace
