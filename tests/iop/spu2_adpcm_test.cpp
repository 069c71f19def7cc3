// ADPCM block decoding against blocks worked out by hand from the rule:
// sample = (nibble << 12 as s16) >> shift + (h1 × f0 + h2 × f1 + 32) >> 6,
// clamped, with filters (0, 0), (60, 0), (115, -52), (98, -55), (122, -60).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "iop/spu2.h"
#include "support/spu2_setup.h"

namespace {

using testing_support::adpcmBlock;
using testing_support::adpcmFill;
using testing_support::AdpcmBlock;
using testing_support::writeBlocks;

class Spu2Adpcm : public ::testing::Test {
protected:
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
  Spu2::Voice& voice = spu->cores[0].voices[0];

  // Decodes the block placed at address with the voice's history as it stands.
  void decodeAt(u32 address, const AdpcmBlock& block) {
    writeBlocks(*spu, address, std::span(&block, 1));
    voice.nextAddress = address;
    spu->decodeBlock(0, 0);
  }
  std::vector<s16> first(size_t n) const { return {voice.samples.begin(), voice.samples.begin() + n}; }
};

TEST_F(Spu2Adpcm, FilterZeroPlacesTheNibbleInTheTopBits) {
  std::array<u8, 28> nibbles;
  for (int i = 0; i < 28; ++i) nibbles[i] = static_cast<u8>(i % 16);
  decodeAt(0x100, adpcmBlock(0, 0, 0, nibbles));
  const s16 expected[16] = {0,      4096,   8192,   12288,  16384,  20480, 24576, 28672,
                            -32768, -28672, -24576, -20480, -16384, -12288, -8192, -4096};
  for (int i = 0; i < 28; ++i) EXPECT_EQ(voice.samples[i], expected[i % 16]) << "sample " << i;
  EXPECT_TRUE(voice.decoded);
  EXPECT_EQ(voice.history1, -20480);  // samples 27 and 26: nibbles 11 and 10
  EXPECT_EQ(voice.history2, -24576);
}

TEST_F(Spu2Adpcm, ShiftsAboveTwelveActAsNine) {
  struct Case {
    unsigned shift;
    u8 nibble;
    s16 sample;
  };
  const Case cases[] = {
      {4, 7, 1792},    // 28672 >> 4
      {12, 7, 7},      {12, 8, -8}, {12, 15, -1},
      {13, 7, 56},     // 28672 >> 9
      {13, 8, -64},    // -32768 >> 9
      {15, 7, 56},     {14, 15, -8},  // -4096 >> 9
  };
  for (const Case& c : cases) {
    voice.history1 = voice.history2 = 0;
    decodeAt(0x200, adpcmFill(c.shift, 0, 0, c.nibble));
    EXPECT_EQ(voice.samples[5], c.sample) << "shift " << c.shift << " nibble " << int{c.nibble};
  }
}

TEST_F(Spu2Adpcm, EachFilterPredictsFromTheTwoSamplesBefore) {
  struct Case {
    unsigned filter;
    unsigned shift;
    u8 nibble;
    std::vector<s16> samples;
  };
  const Case cases[] = {
      // 4096, then 4096 + (4096·60 + 32) >> 6 = 4096 + 3840, then 4096 + (7936·60 + 32) >> 6 = 4096 + 7440.
      {1, 0, 1, {4096, 7936, 11536}},
      // 4096 + (4096·115 + 32) >> 6 = 4096 + 7360; 4096 + (11456·115 − 4096·52 + 32) >> 6 = 4096 + 17257.
      {2, 0, 1, {4096, 11456, 21353}},
      // 4096 + (4096·98 + 32) >> 6 = 4096 + 6272; 4096 + (10368·98 − 4096·55 + 32) >> 6 = 4096 + 12356.
      {3, 0, 1, {4096, 10368, 16452}},
      // Negative predictions round down: (−4096·60 + 32) >> 6 = −3840.
      {1, 0, 15, {-4096, -7936}},
      // Growth past the 16-bit range clamps: 28672 + 26880, then 28672 + 30719.
      {1, 0, 7, {28672, 32767, 32767}},
      {1, 0, 8, {-32768, -32768, -32768}},
      // The prediction rounds half up: nibble 1 at shift 9 is 8; 8 + (8·60 + 32) >> 6 = 8 + 8;
      // 8 + (16·60 + 32) >> 6 = 8 + 15.
      {1, 9, 1, {8, 16, 23}},
  };
  for (const Case& c : cases) {
    voice.history1 = voice.history2 = 0;
    decodeAt(0x300, adpcmFill(c.shift, c.filter, 0, c.nibble));
    EXPECT_EQ(first(c.samples.size()), c.samples) << "filter " << c.filter << " nibble " << int{c.nibble};
  }
}

TEST_F(Spu2Adpcm, FiltersAboveFourActAsFour) {
  // Nibble 1 at shift 12 is 1: 1; 1 + (122 + 32) >> 6 = 3; 1 + (3·122 − 60 + 32) >> 6 = 6;
  // 1 + (6·122 − 3·60 + 32) >> 6 = 10; 1 + (10·122 − 6·60 + 32) >> 6 = 14.
  const std::vector<s16> expected = {1, 3, 6, 10, 14};
  for (unsigned filter : {4u, 5u, 6u, 7u}) {
    voice.history1 = voice.history2 = 0;
    decodeAt(0x400, adpcmFill(12, filter, 0, 1));
    EXPECT_EQ(first(5), expected) << "filter " << filter;
  }
}

TEST_F(Spu2Adpcm, HistoryCarriesIntoTheNextBlock) {
  decodeAt(0x500, adpcmFill(0, 0, 0, 1));  // all 4096
  // Filter 1 with zero nibbles: (4096·60 + 32) >> 6 = 3840, then (3840·60 + 32) >> 6 = 3600.
  decodeAt(0x510, adpcmFill(0, 1, 0, 0));
  EXPECT_EQ(first(2), (std::vector<s16>{3840, 3600}));
}

TEST_F(Spu2Adpcm, LoopStartFlagSetsTheLoopAddressUnlessItWasWritten) {
  decodeAt(0x600, adpcmFill(0, 0, testing_support::kAdpcmLoopStart, 0));
  EXPECT_EQ(voice.loopAddress, 0x600u);
  voice.loopSet = true;
  decodeAt(0x700, adpcmFill(0, 0, testing_support::kAdpcmLoopStart, 0));
  EXPECT_EQ(voice.loopAddress, 0x600u);
}

TEST_F(Spu2Adpcm, ABlockAtTheEndOfSoundRamWrapsByteByByte) {
  // Header and six nibble bytes at 0x1FFFF8, the last eight bytes at 0.
  writeBlocks(*spu, 0x1FFFF8, std::array{adpcmFill(0, 0, 0, 2)});
  EXPECT_EQ(spu->soundRam[0x7], 0x22);
  voice.nextAddress = 0x1FFFF8;
  spu->decodeBlock(0, 0);
  for (s16 s : voice.samples) EXPECT_EQ(s, 8192);
}

TEST_F(Spu2Adpcm, DecodingTheIrqBlockRaisesTheCoreFlag) {
  Spu2::Core& core = spu->cores[1];
  core.addresses[Spu2::kAddrIrq] = 0x2345;  // the block at 0x2340
  core.voices[3].nextAddress = 0x2340;
  spu->decodeBlock(1, 3);
  EXPECT_EQ(spu->irqFlags, 0u) << "IRQ off";
  core.attrs[Spu2::kAttrIrqOn] = 1;
  core.voices[3].nextAddress = 0x2350;
  spu->decodeBlock(1, 3);
  EXPECT_EQ(spu->irqFlags, 0u) << "another block";
  core.voices[3].nextAddress = 0x2340;
  spu->decodeBlock(1, 3);
  EXPECT_EQ(spu->irqFlags, 2u);
}

// A block decoded again (a loop, a note played again) gives the samples of
// the bytes and the history it starts from now, not those of its last decode.
TEST_F(Spu2Adpcm, ADecodeAgainFollowsTheHistoryAndTheBytesOfNow) {
  struct Case {
    AdpcmBlock block;
    s16 history1, history2;
    s16 sample0;
  };
  const Case cases[] = {
      {adpcmFill(12, 1, 0, 0), 64, 0, 60},     // (64 × 60 + 32) >> 6
      {adpcmFill(12, 1, 0, 0), 64, 0, 60},     // the same again
      {adpcmFill(12, 1, 0, 0), 128, 0, 120},   // (128 × 60 + 32) >> 6
      {adpcmFill(12, 2, 0, 0), 0, 64, -52},    // (64 × -52 + 32) >> 6, rounded down
      {adpcmFill(12, 2, 0, 0), 0, 0, 0},       // only history2 differs
      {adpcmFill(0, 0, 0, 1), 128, 0, 4096},   // new bytes at the same address
      {adpcmFill(0, 0, 0, 2), 128, 0, 8192},
  };
  for (const Case& c : cases) {
    voice.history1 = c.history1;
    voice.history2 = c.history2;
    decodeAt(0x200, c.block);
    EXPECT_EQ(voice.samples[0], c.sample0) << "history " << c.history1 << ", " << c.history2;
    EXPECT_EQ(voice.history1, voice.samples[27]);
    EXPECT_EQ(voice.history2, voice.samples[26]);
  }
}

}  // namespace
