// The audio output's queue on a stand-in device whose "buffer done" the test
// drives: priming, the resume level, underruns, the capacity, and a closed or
// failed output.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "iop/audio_out.h"

namespace {

// Plays nothing: it keeps the fill function so that the test can ask for
// buffers as a device thread would.
class NullDevice final : public platform::AudioDevice {};

class AudioOutQueue : public ::testing::Test {
protected:
  AudioOut audio;
  platform::AudioFill fill;
  platform::AudioFormat format{};

  void SetUp() override {
    ASSERT_TRUE(audio.open([this](const platform::AudioFormat& f, platform::AudioFill callback) {
      format = f;
      fill = std::move(callback);
      return std::make_unique<NullDevice>();
    }));
  }

  // The device finished a buffer and wants the next one.
  std::vector<s16> bufferDone() {
    std::vector<s16> buffer(AudioOut::kBufferValues, s16{0x5555});  // stale contents
    fill(buffer);
    return buffer;
  }
  // Values first, first + 1, ... (never 0, so that silence stands out).
  static std::vector<s16> counting(size_t n, s16 first = 1) {
    std::vector<s16> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
  }
};

TEST_F(AudioOutQueue, OpensTheDeviceIn48KhzBuffersOf960StereoSamples) {
  EXPECT_TRUE(audio.isOpen());
  EXPECT_EQ(format.sampleRate, 48000u);
  EXPECT_EQ(format.bufferFrames, 960u);
  EXPECT_EQ(format.bufferCount, 4u);
  EXPECT_TRUE(audio.priming());
}

TEST_F(AudioOutQueue, AnEmptyQueuePlaysSilenceAndStaysPriming) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bufferDone(), std::vector<s16>(1920, 0));
  EXPECT_TRUE(audio.priming());
}

TEST_F(AudioOutQueue, SoundStartsAtTheResumeLevel) {
  const std::vector<s16> values = counting(5760);
  audio.push(std::span(values).first(5759));
  EXPECT_EQ(bufferDone(), std::vector<s16>(1920, 0));
  EXPECT_EQ(audio.queued(), 5759u);
  EXPECT_TRUE(audio.priming());

  audio.push(std::span(values).subspan(5759));
  EXPECT_EQ(bufferDone(), std::vector<s16>(values.begin(), values.begin() + 1920));
  EXPECT_FALSE(audio.priming());
  EXPECT_EQ(audio.queued(), 3840u);
  EXPECT_EQ(bufferDone(), std::vector<s16>(values.begin() + 1920, values.begin() + 3840));
}

TEST_F(AudioOutQueue, AnUnderrunPlaysWhatIsLeftThenZerosAndPrimesAgain) {
  const std::vector<s16> values = counting(5760 + 1920 + 1000);
  audio.push(values);
  bufferDone();
  bufferDone();
  bufferDone();
  bufferDone();
  ASSERT_EQ(audio.queued(), 1000u);
  std::vector<s16> expected(values.end() - 1000, values.end());
  expected.resize(1920, 0);
  EXPECT_EQ(bufferDone(), expected);  // 1,000 values and 920 zeros
  EXPECT_TRUE(audio.priming());
  // Back in priming, a full buffer's worth below the resume level waits.
  audio.push(counting(1920));
  EXPECT_EQ(bufferDone(), std::vector<s16>(1920, 0));
  EXPECT_EQ(audio.queued(), 1920u);
}

TEST_F(AudioOutQueue, ThePushBeyondCapacityKeepsTheNewest) {
  const std::vector<s16> values = counting(20000);
  audio.push(values);
  EXPECT_EQ(audio.queued(), 14400u);
  // The oldest 5,600 went.
  EXPECT_EQ(bufferDone(), std::vector<s16>(values.begin() + 5600, values.begin() + 5600 + 1920));
  // Frame by frame the same: the queue never holds more than 150 ms.
  for (int frame = 0; frame < 20; ++frame) audio.push(counting(1600));
  EXPECT_EQ(audio.queued(), 14400u);
}

TEST_F(AudioOutQueue, CloseStopsTheDeviceAndLaterPushesAreIgnored) {
  audio.push(counting(100));
  audio.close();
  EXPECT_FALSE(audio.isOpen());
  EXPECT_EQ(audio.queued(), 0u);
  audio.push(counting(6000));
  EXPECT_EQ(audio.queued(), 0u);
}

TEST(AudioOut, APushBeforeOpenIsIgnored) {
  AudioOut audio;
  audio.push(std::vector<s16>(6000, 1));
  EXPECT_EQ(audio.queued(), 0u);
}

TEST(AudioOut, AFailedOpenLeavesNoDevice) {
  AudioOut audio;
  int opened = 0;
  EXPECT_FALSE(audio.open([&](const platform::AudioFormat&, platform::AudioFill) {
    ++opened;
    return std::unique_ptr<platform::AudioDevice>();
  }));
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(audio.isOpen());
  audio.push(std::vector<s16>(6000, 1));
  EXPECT_EQ(audio.queued(), 0u);
}

}  // namespace
