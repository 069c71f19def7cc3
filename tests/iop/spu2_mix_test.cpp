// The mix: volume words, voice masks, core 0 through core 1, master volumes,
// clamping, the streams from IOP RAM and the bookkeeping after each call.
// Expected values are worked out from the rule: every product with a volume
// factor is formed in full and shifted right by 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "iop/spu2.h"
#include "support/spu2_setup.h"

namespace {

using namespace testing_support;

constexpr u32 kLoopingBlock = 0x1000;  // one block of nibble 7 (28,672), looping
constexpr s32 kHeldSample = 28671;     // 28,672 × 0x7FFF >> 15: the voice's steady output

class Spu2Mix : public ::testing::Test {
protected:
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
  std::vector<s16> out;

  void SetUp() override {
    spu->reset();
    spu->output = &out;
    writeBlocks(*spu, kLoopingBlock, std::array{adpcmFill(0, 0, kAdpcmLoopStart | kAdpcmLoopEnd | kAdpcmRepeat, 7)});
  }

  void setParam(int core, u32 index, u32 value) { spu->setParam(spuEntry(core, 0, index), value); }
  void voiceVolumes(int core, int voice, u16 left, u16 right) {
    spu->setParam(spuEntry(core, voice, Spu2::kParamVolumeLeft), left);
    spu->setParam(spuEntry(core, voice, Spu2::kParamVolumeRight), right);
  }
  void masters(int core, u16 left, u16 right) {
    setParam(core, Spu2::kParamMasterLeft, left);
    setParam(core, Spu2::kParamMasterRight, right);
  }
  // Mixes two samples (the first after key on is 0) and gives the second.
  std::array<s16, 2> steady() {
    out.clear();
    spu->mix(2);
    EXPECT_EQ(out.size(), 4u);
    return {out[2], out[3]};
  }
};

TEST_F(Spu2Mix, VolumeWords) {
  // Core 1 alone: left = (s × factor(V) >> 15) × 0x7FFF >> 15 with master 0x8000 (full).
  masters(1, 0x8000, 0x8000);
  struct Case {
    u16 word;
    s16 left;  // factor in the comment
  };
  const Case cases[] = {
      {0x3FFF, 28668},   // 0x7FFE: 28,671 × 32,766 >> 15 = 28,669
      {0x4000, -28671},  // −32,768
      {0x8000, 28669},   // bit 15: 0x7FFF
      {0xC123, 28669},   // bit 15 whatever the rest
      {0x2000, 14334},   // 0x4000
      {0x7FFF, -2},      // −1 × 2
      {0x0000, 0},
  };
  for (const Case& c : cases) {
    voiceVolumes(1, 0, c.word, 0);
    playHeld(*spu, 1, 0, kLoopingBlock, 0x1000);
    const auto [left, right] = steady();
    EXPECT_EQ(left, c.left) << "volume word " << std::hex << c.word;
    EXPECT_EQ(right, 0);
  }
}

TEST_F(Spu2Mix, CoreOneMasterZeroSilencesEverything) {
  voiceVolumes(0, 0, 0x8000, 0x8000);
  voiceVolumes(1, 1, 0x8000, 0x8000);
  masters(0, 0x8000, 0x8000);
  playHeld(*spu, 0, 0, kLoopingBlock, 0x1000);
  playHeld(*spu, 1, 1, kLoopingBlock, 0x1000);
  EXPECT_EQ(steady(), (std::array<s16, 2>{0, 0}));
  EXPECT_TRUE(spu->cores[0].voices[0].on);
}

TEST_F(Spu2Mix, CoreZeroIsHeardThroughCoreOnesInputVolumes) {
  // Voice 28,670 after its 0x8000 volume; × 0x7FFF (core 0 master) >> 15 = 28,668;
  // × input volume >> 15; × 0x7FFF (core 1 master) >> 15.
  voiceVolumes(0, 0, 0x8000, 0x8000);
  masters(0, 0x8000, 0x8000);
  masters(1, 0x8000, 0x8000);
  struct Case {
    u32 inputLeft, inputRight;
    s16 left, right;
  };
  const Case cases[] = {
      {0x7FFF, 0x4000, 28667, 14333},  // reset value 0x7FFF; 0x4000 halves
      {0, 0xFFFF, 0, -1},              // a plain signed 16-bit volume: 0xFFFF is −1
      {0x12340000, 0x7FFF, 0, 28667},  // only the low 16 bits count
  };
  for (const Case& c : cases) {
    setParam(1, Spu2::kParamInputLeft, c.inputLeft);
    setParam(1, Spu2::kParamInputRight, c.inputRight);
    playHeld(*spu, 0, 0, kLoopingBlock, 0x1000);
    EXPECT_EQ(steady(), (std::array<s16, 2>{c.left, c.right})) << std::hex << c.inputLeft;
  }
  // Core 0's master volume 0 cuts it off.
  masters(0, 0, 0);
  EXPECT_EQ(steady(), (std::array<s16, 2>{0, 0}));
}

TEST_F(Spu2Mix, VoiceMasksChooseTheDrySums) {
  masters(1, 0x8000, 0x8000);
  voiceVolumes(1, 2, 0x8000, 0x8000);
  spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchDryLeft), 1u << 2);
  spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchDryRight), 1u << 3);
  playHeld(*spu, 1, 2, kLoopingBlock, 0x1000);
  EXPECT_EQ(steady(), (std::array<s16, 2>{28669, 0}));
  // Wet only, with reverb off: nothing reaches the output.
  spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchDryLeft), 0);
  EXPECT_EQ(steady(), (std::array<s16, 2>{0, 0}));
}

TEST_F(Spu2Mix, FullScaleVoicesClampWithoutOverflow) {
  // 24 voices per core at full volume sum far past 16 bits (core 0 plays
  // −32,768, core 1 28,672); parameters hold any 32-bit value. The output
  // clamps, and UBSan sees no overflow.
  writeBlocks(*spu, 0x2000, std::array{adpcmFill(0, 0, kAdpcmLoopStart | kAdpcmLoopEnd | kAdpcmRepeat, 8)});
  masters(0, 0x8000, 0x8000);
  masters(1, 0x8000, 0x8000);
  setParam(1, Spu2::kParamInputLeft, 0x7FFFFFFF);  // −1 as 16 bits
  for (int c = 0; c < 2; ++c) {
    for (int v = 0; v < 24; ++v) {
      voiceVolumes(c, v, 0x8000, c == 0 ? 0x8000 : 0x4000);  // core 1 right −32,768
      playHeld(*spu, c, v, c == 0 ? 0x2000 : kLoopingBlock, 0x1000);
    }
  }
  // Left: core 0's −786,000 or so turns positive through the input volume −1.
  EXPECT_EQ(steady(), (std::array<s16, 2>{32767, -32768}));
}

TEST_F(Spu2Mix, OutputIsOptionalAndOffVoicesEndAtLevelZero) {
  spu->output = nullptr;
  spu->cores[0].voices[3].level = 500;  // off, with a level written by the game
  playHeld(*spu, 1, 0, kLoopingBlock, 0x1000);
  spu->mix(3);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(spu->cores[1].voices[0].counter, 3u * 0x1000);
  EXPECT_EQ(spu->cores[0].voices[3].level, 0);
  EXPECT_EQ(spu->cores[1].voices[0].level, 0x7FFF);
  // Also a call of no samples.
  spu->cores[0].voices[3].level = 500;
  spu->mix(0);
  EXPECT_EQ(spu->cores[0].voices[3].level, 0);
  EXPECT_EQ(spu->cores[1].voices[0].level, 0x7FFF);
}

class Spu2Stream : public Spu2Mix {
protected:
  std::vector<u8> iopRam = std::vector<u8>(0x200000, 0);

  void SetUp() override {
    Spu2Mix::SetUp();
    spu->iopRam = &iopRam;
    masters(1, 0x8000, 0x8000);
    setParam(1, Spu2::kParamStreamLeft, 0x4000);
    setParam(1, Spu2::kParamStreamRight, 0x7FFF);
  }
  void put16(u32 address, s16 v) {
    iopRam[address] = static_cast<u8>(v);
    iopRam[address + 1] = static_cast<u8>(static_cast<u16>(v) >> 8);
  }
  // Block b of a stream at base: 256 left samples 1000·(b + 1) + i, then 256 right −i.
  void fillStream(u32 base, int blocks) {
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 256; ++i) {
        put16(base + 1024 * b + 2 * i, static_cast<s16>(1000 * (b + 1) + i));
        put16(base + 1024 * b + 512 + 2 * i, static_cast<s16>(-i));
      }
    }
  }
  std::vector<s16> mixAll(u32 n) {
    out.clear();
    spu->mix(n);
    return out;
  }
};

// Through the stream volume, then core 1's master 0x7FFF.
s16 streamed(s32 sample, s32 volume) { return static_cast<s16>((sample * volume >> 15) * 0x7FFF >> 15); }

TEST_F(Spu2Stream, PlaysBlocksOfLeftThenRightSamplesAsARing) {
  fillStream(0x10000, 2);
  spu->streams[1] = {true, 0x10000, 2048, 0};
  const std::vector<s16> o = mixAll(2 * 512 + 1);
  for (u32 p : {0u, 1u, 255u, 256u, 511u, 512u, 1024u}) {
    const int block = static_cast<int>(p / 256 % 2);
    const int i = static_cast<int>(p % 256);
    EXPECT_EQ(o[2 * p], streamed(1000 * (block + 1) + i, 0x4000)) << "sample " << p;
    EXPECT_EQ(o[2 * p + 1], streamed(-i, 0x7FFF)) << "sample " << p;
  }
  EXPECT_EQ(spu->streams[1].position, 1025u);
  EXPECT_EQ(spu->streams[0].position, 0u);
}

TEST_F(Spu2Stream, AStreamBelowOneBlockAdvancesSilently) {
  fillStream(0x10000, 1);
  spu->streams[1] = {true, 0x10000, 1000, 0};
  for (s16 s : mixAll(10)) EXPECT_EQ(s, 0);
  EXPECT_EQ(spu->streams[1].position, 10u);
}

TEST_F(Spu2Stream, ReadsStayInsideIopRam) {
  fillStream(0x1FFC00, 1);
  // The last block of IOP RAM plays to its last sample (right at 0x1FFFFE).
  spu->streams[1] = {true, 0x1FFC00, 1024, 255};
  EXPECT_EQ(mixAll(1), (std::vector<s16>{streamed(1255, 0x4000), streamed(-255, 0x7FFF)}));

  // Past the end, and near 4 GiB where a 32-bit sum would wrap back into RAM:
  // silent, the position moving on and the address kept as stored.
  for (u32 base : {0x1FFE00u, 0xFFFFFF00u, 0xFFFFFDFEu}) {
    spu->streams[1] = {true, base, 1024, 0};
    EXPECT_EQ(mixAll(2), (std::vector<s16>{0, 0, 0, 0})) << std::hex << base;
    EXPECT_EQ(spu->streams[1].position, 2u);
    EXPECT_EQ(spu->streams[1].iopAddress, base);
  }

  // Without IOP RAM the stream only counts.
  spu->iopRam = nullptr;
  spu->streams[1] = {true, 0x10000, 2048, 0};
  EXPECT_EQ(mixAll(1), (std::vector<s16>{0, 0}));
  EXPECT_EQ(spu->streams[1].position, 1u);
}

TEST_F(Spu2Stream, CoreZerosStreamGoesThroughCoreOne) {
  fillStream(0x10000, 1);
  spu->streams[0] = {true, 0x10000, 1024, 3};
  setParam(0, Spu2::kParamStreamLeft, 0x7FFF);
  masters(0, 0x8000, 0x8000);
  // 1003 × 0x7FFF >> 15 = 1002; × 0x7FFF (core 0 master) >> 15 = 1001; × 0x7FFF
  // (input) >> 15 = 1000; × 0x7FFF (core 1 master) >> 15 = 999.
  EXPECT_EQ(mixAll(1)[0], 999);
}

}  // namespace

namespace {

TEST(Spu2Silence, ALongIdleStretchAppendsSilenceAtOnce) {
  auto spu = std::make_unique<Spu2>();
  std::vector<s16> out;
  spu->reset();
  spu->output = &out;
  spu->cores[0].voices[2].level = 77;  // off
  spu->mix(48000ull * 3600);           // an hour of emulated idle time
  EXPECT_EQ(out.size(), 2u * 48000 * 3600);
  EXPECT_EQ(spu->cores[0].voices[2].level, 0);
  // Compared a block at a time: an element-wise look at 345 million samples
  // is most of the test's time in a sanitized build.
  const std::vector<s16> zeros(1 << 16, 0);
  bool silent = true;
  for (size_t at = 0; at < out.size() && silent; at += zeros.size()) {
    const size_t count = std::min(zeros.size(), out.size() - at);
    silent = std::memcmp(out.data() + at, zeros.data(), count * sizeof(s16)) == 0;
  }
  EXPECT_TRUE(silent);
}

}  // namespace
