// One voice's samples: pitch stepping with linear interpolation, the walk
// through blocks by their flags, ENDX, a one-shot end and the first output
// after key on.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "iop/spu2.h"
#include "support/spu2_setup.h"

namespace {

using namespace testing_support;

class Spu2Voice : public ::testing::Test {
protected:
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
  Spu2::Voice& voice = spu->cores[0].voices[4];

  // A block of filter 0, shift 0: sample i is the nibble at i << 12.
  static AdpcmBlock ramp(u8 flags) {
    std::array<u8, 28> n;
    for (int i = 0; i < 28; ++i) n[i] = static_cast<u8>(i % 8);
    return adpcmBlock(0, 0, flags, n);
  }
  static s32 rampSample(int i) { return (i % 8) << 12; }

  std::vector<s32> play(int n) {
    std::vector<s32> out;
    for (int i = 0; i < n; ++i) out.push_back(spu->voiceSample(0, 4));
    return out;
  }
};

TEST_F(Spu2Voice, PitchOneThousandTakesOneSourceSamplePerOutput) {
  writeBlocks(*spu, 0x1000, std::array{ramp(0), adpcmFill(0, 0, 0, 7)});
  playHeld(*spu, 0, 4, 0x1000, 0x1000);
  const std::vector<s32> out = play(30);
  // Each output lags one source sample: it interpolates from the sample before.
  EXPECT_EQ(out[0], 0);
  for (int k = 1; k < 29; ++k) EXPECT_EQ(out[k], held(rampSample(k - 1))) << "output " << k;
  EXPECT_EQ(out[29], held(28672));  // the second block's first sample
  EXPECT_EQ(voice.nextAddress, 0x1010u);
  EXPECT_EQ(voice.counter, 2u * 0x1000);
}

TEST_F(Spu2Voice, HalfPitchInterpolatesHalfway) {
  writeBlocks(*spu, 0x1000, std::array{ramp(0)});
  playHeld(*spu, 0, 4, 0x1000, 0x800);
  const std::vector<s32> out = play(5);
  // Counter 0, 0x800, 0x1000, 0x1800, 0x2000 over previous 0, 0, 4096, 8192.
  EXPECT_EQ(out, (std::vector<s32>{0, held(0), held(0), held(2048), held(4096)}));
  // A quarter step: ((b − a) × f >> 12) + a with f 0x400.
  voice.counter = 0x2400;  // between 4096 and 8192
  EXPECT_EQ(spu->voiceSample(0, 4), held(4096 + 1024));
}

TEST_F(Spu2Voice, PitchAtOrAbove0x4000PlaysAt0x3FFF) {
  for (u16 pitch : {u16{0x3FFF}, u16{0x4000}, u16{0xFFFF}}) {
    writeBlocks(*spu, 0x1000, std::array{ramp(0)});
    playHeld(*spu, 0, 4, 0x1000, pitch);
    play(3);
    EXPECT_EQ(voice.counter, 3u * 0x3FFF) << "pitch " << pitch;
  }
}

TEST_F(Spu2Voice, PitchZeroFreezesTheSampleWhileTheEnvelopeRuns) {
  writeBlocks(*spu, 0x1000, std::array{ramp(0)});
  spu->setAddr(spuEntry(0, 4, Spu2::kAddrVoiceStart), 0x1000);
  spu->setParam(spuEntry(0, 4, Spu2::kParamAdsr1), 0x2C00);  // attack +7 per sample
  spu->setSwitch(spuEntry(0, 4, Spu2::kSwitchKeyOn), 1u << 4);
  voice.counter = 0x3000;  // between samples 2 and 3: 8192, then 12288
  const std::vector<s32> out = play(3);
  EXPECT_EQ(out, (std::vector<s32>{8192 * 7 >> 15, 8192 * 14 >> 15, 8192 * 21 >> 15}));
  EXPECT_EQ(voice.counter, 0x3000u);
  EXPECT_EQ(voice.level, 21);
}

TEST_F(Spu2Voice, FirstOutputAfterKeyOnIsZeroAndTheAttackStartsFromZero) {
  writeBlocks(*spu, 0x1000, std::array{adpcmFill(0, 0, 0, 7)});
  spu->setAddr(spuEntry(0, 4, Spu2::kAddrVoiceStart), 0x1000);
  spu->setParam(spuEntry(0, 4, Spu2::kParamPitch), 0x1000);
  spu->setSwitch(spuEntry(0, 4, Spu2::kSwitchKeyOn), 1u << 4);
  EXPECT_EQ(spu->voiceSample(0, 4), 0);
  EXPECT_EQ(voice.level, 14336);  // attack R 0: 7 << 11 in one step
  // The second output is sample 0 at the level after its own step: 28,672 × 28,672 >> 15.
  EXPECT_EQ(spu->voiceSample(0, 4), 28672 * 28672 >> 15);
}

TEST_F(Spu2Voice, ALoopingBlockSetsEndxOnEveryWrap) {
  // One block: loop start, loop end and repeat.
  writeBlocks(*spu, 0x2000, std::array{ramp(kAdpcmLoopStart | kAdpcmLoopEnd | kAdpcmRepeat)});
  playHeld(*spu, 0, 4, 0x2000, 0x1000);
  for (int wrap = 0; wrap < 3; ++wrap) {
    play(27);
    EXPECT_EQ(spu->cores[0].endx, 0u) << "wrap " << wrap;
    play(1);
    EXPECT_EQ(spu->cores[0].endx, 1u << 4) << "wrap " << wrap;
    EXPECT_EQ(voice.nextAddress, 0x2000u);
    EXPECT_TRUE(voice.on);
    spu->setSwitch(spuEntry(0, 0, Spu2::kSwitchEndx), 0);
  }
  // After the wrap the first output interpolates from the block's last sample.
  EXPECT_EQ(spu->voiceSample(0, 4), held(rampSample(27)));
}

TEST_F(Spu2Voice, AOneShotEndStopsTheVoiceAtLevelZero) {
  writeBlocks(*spu, 0x3000, std::array{ramp(0), ramp(kAdpcmLoopEnd)});
  playHeld(*spu, 0, 4, 0x3000, 0x1000);
  play(28);
  EXPECT_EQ(voice.nextAddress, 0x3010u);
  EXPECT_TRUE(voice.on);
  play(27);
  EXPECT_TRUE(voice.on);
  EXPECT_EQ(spu->cores[0].endx, 0u);
  play(1);
  EXPECT_FALSE(voice.on);
  EXPECT_EQ(voice.phase, Spu2::kPhaseOff);
  EXPECT_EQ(voice.level, 0);
  EXPECT_EQ(spu->cores[0].endx, 1u << 4);
  EXPECT_EQ(play(2), (std::vector<s32>{0, 0}));
}

TEST_F(Spu2Voice, AWrittenLoopAddressOverridesLoopStartFlags) {
  // Blocks A (loop start), B (loop start), C (loop end, repeat); the game sets
  // the loop to A after key on, so B's flag no longer moves it.
  writeBlocks(*spu, 0x4000, std::array{ramp(kAdpcmLoopStart), ramp(kAdpcmLoopStart), ramp(kAdpcmLoopEnd | kAdpcmRepeat)});
  playHeld(*spu, 0, 4, 0x4000, 0x1000);
  spu->setAddr(spuEntry(0, 4, Spu2::kAddrVoiceLoop), 0x4000);
  play(3 * 28);
  EXPECT_EQ(voice.loopAddress, 0x4000u);
  EXPECT_EQ(voice.nextAddress, 0x4000u);

  // Without the write the last loop-start block seen wins.
  playHeld(*spu, 0, 4, 0x4000, 0x1000);
  play(3 * 28);
  EXPECT_EQ(voice.loopAddress, 0x4010u);
  EXPECT_EQ(voice.nextAddress, 0x4010u);
}

TEST_F(Spu2Voice, AWrittenNextAddressWaitsForTheBlockBoundary) {
  writeBlocks(*spu, 0x5000, std::array{ramp(0)});
  writeBlocks(*spu, 0x6000, std::array{adpcmFill(0, 0, 0, 1), adpcmFill(0, 0, 0, 3)});
  playHeld(*spu, 0, 4, 0x5000, 0x1000);
  play(10);
  spu->setAddr(spuEntry(0, 4, Spu2::kAddrVoiceNext), 0x6000);
  // The rest of the current block still plays.
  const std::vector<s32> rest = play(18);
  for (int k = 0; k < 18; ++k) EXPECT_EQ(rest[k], held(rampSample(9 + k))) << "output " << k;
  // At the boundary the written block's flags are read and the voice moves on past it.
  EXPECT_EQ(voice.nextAddress, 0x6010u);
  play(1);
  EXPECT_EQ(spu->voiceSample(0, 4), held(12288));
}

}  // namespace
