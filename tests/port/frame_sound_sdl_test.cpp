// The frames' sound through the real sound device, SDL's disk driver writing
// what it plays to a file: every frame's samples reach it in order except
// those of fast frames, around the silence of priming and underruns, while
// the --wav store keeps them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "iop/audio_out.h"
#include "port/settings.h"
#include "port/wav_store.h"
#include "support/environment.h"
#include "support/frame_bench.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr u64 kFrameCycles = 5'898'240;  // 20 ms of the EE clock
constexpr u32 kFrameValues = 1'920;      // 960 stereo samples: 20 ms at 48 kHz

// Frame e's sound: values no other frame has, none of them 0.
std::vector<s16> frameSound(u64 e) {
  std::vector<s16> values(kFrameValues);
  for (u32 i = 0; i < kFrameValues; ++i) values[i] = static_cast<s16>(e * 2'000 + i + 1);
  return values;
}

TEST(FrameSoundSdl, TheDeviceGetsEveryFramesSoundButFastFramesAndTheWavStoreAll) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir / "audio.raw";
  testing_support::ClearedEnvironment scope({"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"});
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
  const bool fastLoading = settings().fastLoading;
  settings().fastLoading = true;

  testing_support::FrameBench b(true, false);
  AudioOut audio;
  ASSERT_TRUE(audio.open());
  WavStore wav;
  std::vector<s16> samples;
  b.context.audio = &audio;
  b.context.samples = &samples;
  b.context.wav = &wav;
  // Paced in real time, as the device plays.
  SystemPacingClock clock;
  FramePacer pacer(clock);
  b.context.pacer = &pacer;
  pacer.start();

  constexpr u64 kSoundFrames = 12;
  constexpr u64 kSilentFrames = 8;  // the last frames' sound is played out
  std::vector<s16> expectedPlayed, expectedKept;
  for (u64 e = 1; e <= kSoundFrames + kSilentFrames; ++e) {
    const bool fast = e == 5 || e == 6;
    b.memory.write<u32>(0x00AED030, fast ? 0x8000 : 0);
    samples = e <= kSoundFrames ? frameSound(e) : std::vector<s16>(kFrameValues, 0);
    expectedKept.insert(expectedKept.end(), samples.begin(), samples.end());
    if (!fast && e <= kSoundFrames) expectedPlayed.insert(expectedPlayed.end(), samples.begin(), samples.end());
    b.memory.timers.cycles = e * kFrameCycles;
    b.frame(e);
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (audio.queued() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(60ms);  // the last buffer reaches the file
  audio.close();
  settings().fastLoading = fastLoading;

  std::ifstream in(file, std::ios::binary);
  std::vector<s16> played(std::filesystem::file_size(file) / sizeof(s16));
  in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * sizeof(s16)));
  played.erase(std::remove(played.begin(), played.end(), s16{0}), played.end());
  EXPECT_EQ(played, expectedPlayed);

  const std::string_view kept = wav.file().substr(WavStore::kHeaderBytes);
  ASSERT_EQ(kept.size(), expectedKept.size() * sizeof(s16));
  EXPECT_TRUE(std::equal(expectedKept.begin(), expectedKept.end(), reinterpret_cast<const s16*>(kept.data())));
}

}  // namespace
