// The sound processor against outside references: ffmpeg's ADPCM decoder on
// blocks that our test encoder made from tones sox synthesised, and sox's
// measurements of what the mix plays (frequency at two pitches, a reverb tail).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "iop/spu2.h"
#include "support/adpcm_encoder.h"
#include "support/process.h"
#include "support/reference_tools.h"
#include "support/sox_stat.h"
#include "support/spu2_setup.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

std::vector<s16> samplesOf(const std::string& bytes) {
  std::vector<s16> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    v[i] = static_cast<s16>(static_cast<u16>(static_cast<u8>(bytes[2 * i]) | static_cast<u8>(bytes[2 * i + 1]) << 8));
  }
  return v;
}

void writeFile(const std::filesystem::path& path, const void* data, size_t bytes) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

// A mono 48 kHz tone from sox's synth effect, the same on every run (-R), ("sine 1000", "square 300-3000", ...).
std::vector<s16> soxTone(const std::string& synth, double seconds) {
  return samplesOf(commandOutput(shellQuote(soundTool("sox")) + " -R -n -r 48000 -b 16 -c 1 -e signed -t raw - synth " +
                       std::to_string(seconds) + " " + synth + " 2>/dev/null"));
}

struct Decoded {
  std::vector<s16> input, ours, theirs;
};

// A sox tone through our encoder, then through decodeBlock with the history
// carried from block to block, and through ffmpeg in a VAG file.
Decoded decodeTone(const std::string& tone, unsigned maxFilter, const TempDir& dir) {
  Decoded d;
  d.input = soxTone(tone, 0.25);
  EXPECT_GE(d.input.size(), 28u * 100) << tone;
  AdpcmEncoder encoder;
  encoder.maxFilter = maxFilter;
  const std::vector<AdpcmBlock> blocks = encoder.encodeAll(d.input);

  auto spu = std::make_unique<Spu2>();
  constexpr u32 kBase = 0x10000;
  writeBlocks(*spu, kBase, blocks);
  Spu2::Voice& voice = spu->cores[0].voices[0];
  for (size_t b = 0; b < blocks.size(); ++b) {
    voice.nextAddress = kBase + static_cast<u32>(16 * b);
    spu->decodeBlock(0, 0);
    d.ours.insert(d.ours.end(), voice.samples.begin(), voice.samples.end());
  }

  const std::vector<u8> vag = vagFile(blocks, 48000);
  const std::filesystem::path file = dir / "tone.vag";
  writeFile(file, vag.data(), vag.size());
  d.theirs = samplesOf(commandOutput(shellQuote(soundTool("ffmpeg")) + " -v error -i " + shellQuote(file.string()) + " -f s16le -"));
  EXPECT_EQ(d.theirs.size(), d.ours.size()) << tone;
  d.theirs.resize(d.ours.size());
  return d;
}

// The decoded tone follows the input (error power below the fraction of the
// signal's): the encoder did its job, so the comparison covers real sound and
// not a stream of silent blocks.
void expectFaithful(const Decoded& d, const std::string& tone, double fraction) {
  double error = 0, power = 0;
  for (size_t i = 0; i < d.ours.size(); ++i) {
    error += std::pow(double(d.ours[i]) - d.input[i], 2);
    power += std::pow(double(d.input[i]), 2);
  }
  EXPECT_LT(error, power * fraction) << tone;
}

const char* const kTones[] = {"sine 200-9000 vol 0.9", "square 330 vol 0.7", "sawtooth 1500 vol 0.95",
                              "whitenoise vol 0.6", "pluck 220"};

TEST(Spu2Reference, BlocksWithoutPredictionMatchFfmpegExactly) {
  TempDir dir;
  for (const char* tone : kTones) {
    const Decoded d = decodeTone(tone, 0, dir);
    EXPECT_EQ(d.ours, d.theirs) << tone;
    expectFaithful(d, tone, 0.05);  // 4 bits without prediction: noise keeps about 20 dB
  }
}

TEST(Spu2Reference, PredictedBlocksStayWithinFfmpegsRoundingDrift) {
  // ffmpeg drops the fraction of the prediction (toward zero) where the
  // hardware rounds it to nearest ((… + 32) >> 6): from the same history the two
  // predictions differ by at most 1. That difference then runs round the
  // filter's feedback; the largest sum of |impulse response| of filters 1-4
  // is 115 (filter 4, (122, −60) / 64), so no sample may drift further than 128.
  // Shifts stay at or below 12, filters at or below 4, and no sample clips.
  TempDir dir;
  for (const char* tone : kTones) {
    const Decoded d = decodeTone(tone, 4, dir);
    int drift = 0;
    size_t differing = 0;
    for (size_t i = 0; i < d.ours.size(); ++i) {
      drift = std::max(drift, std::abs(d.ours[i] - d.theirs[i]));
      differing += d.ours[i] != d.theirs[i];
    }
    EXPECT_LE(drift, 128) << tone;
    EXPECT_GT(differing, 0u) << tone << ": the rounding difference should show";
    std::printf("%-24s drift %d, %zu of %zu samples differ\n", tone, drift, differing, d.ours.size());
    expectFaithful(d, tone, 0.01);
  }
}

class Spu2Played : public ::testing::Test {
protected:
  static constexpr u32 kLoop = 0x20000;
  std::unique_ptr<Spu2> spu = std::make_unique<Spu2>();
  std::vector<s16> out;
  TempDir dir;

  void SetUp() override {
    spu->reset();
    spu->output = &out;
    spu->setParam(spuEntry(1, 0, Spu2::kParamMasterLeft), 0x3FFF);
    spu->setParam(spuEntry(1, 0, Spu2::kParamMasterRight), 0x3FFF);
    spu->setParam(spuEntry(1, 0, Spu2::kParamVolumeLeft), 0x3FFF);
    spu->setParam(spuEntry(1, 0, Spu2::kParamVolumeRight), 0x3FFF);
    // A 1 kHz sine looped seamlessly: 336 samples are 12 blocks and 7 periods.
    std::vector<s16> period(336);
    for (size_t i = 0; i < period.size(); ++i) period[i] = static_cast<s16>(std::lround(24000 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 48.0)));
    AdpcmEncoder encoder;
    encoder.history1 = period[335];  // the samples before the loop's start are its end
    encoder.history2 = period[334];
    std::vector<AdpcmBlock> blocks = encoder.encodeAll(period);
    blocks.front()[1] = kAdpcmLoopStart;
    blocks.back()[1] = kAdpcmLoopEnd | kAdpcmRepeat;
    writeBlocks(*spu, kLoop, blocks);
  }

  std::filesystem::path save(const std::string& name) {
    const std::filesystem::path path = dir / name;
    writeFile(path, out.data(), out.size() * sizeof(s16));
    return path;
  }
};

TEST_F(Spu2Played, DoublePitchDoublesTheFrequency) {
  double frequency[2];
  for (int i = 0; i < 2; ++i) {
    out.clear();
    playHeld(*spu, 1, 0, kLoop, static_cast<u16>(0x1000 * (i + 1)));
    spu->mix(48000);
    const std::filesystem::path raw = save("tone.raw");
    frequency[i] = soxStat(raw, 2, "remix 1", "Rough   frequency");  // sox measures one channel
    EXPECT_LE(soxStat(raw, 2, "", "Maximum amplitude"), 1.0);
    EXPECT_GT(soxStat(raw, 2, "", "Maximum amplitude"), 0.3);
  }
  EXPECT_NEAR(frequency[0], 1000, 10);
  EXPECT_NEAR(frequency[1], 2000, 20);
}

TEST_F(Spu2Played, TheReverbRingsOnAfterKeyOff) {
  double tail[2];
  for (int withReverb = 0; withReverb < 2; ++withReverb) {
    SetUp();
    out.clear();
    spu->setCoreAttr(spuEntry(1, 0, 0) | Spu2::kAttrReverbOn << 1, withReverb);
    spu->setReverbMode(1, 0x105, 0x7FFF, 0x7FFF);
    spu->setParam(spuEntry(1, 0, Spu2::kParamAdsr2), 0x0000);  // release: −16,384 per sample
    spu->setAddr(spuEntry(1, 0, Spu2::kAddrVoiceStart), kLoop);
    spu->setParam(spuEntry(1, 0, Spu2::kParamPitch), 0x1000);
    spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchKeyOn), 1);
    spu->mix(9600);  // 0.2 s
    spu->setSwitch(spuEntry(1, 0, Spu2::kSwitchKeyOff), 1);
    spu->mix(24000);
    EXPECT_FALSE(spu->cores[1].voices[0].on);
    // From 10 ms after key off.
    tail[withReverb] = soxStat(save("tail.raw"), 2, "trim 0.21", "RMS     amplitude");
  }
  EXPECT_EQ(tail[0], 0.0);
  EXPECT_GT(tail[1], 0.005);
}

}  // namespace
