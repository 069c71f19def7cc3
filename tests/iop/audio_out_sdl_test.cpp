// The audio output on the Linux back end, with SDL's disk driver writing every
// period the device plays to a file: silence while priming, then the pushed
// values exactly, then silence again after the underrun.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

#include "iop/audio_out.h"
#include "support/environment.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

u64 fileSize(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Waits (at most 10 s, so that a stuck device fails rather than hangs) for the condition.
template <typename Condition>
bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(AudioOutSdl, TheDiskDriverRecordsSilenceThenThePushedValuesThenSilence) {
  testing_support::TempDir dir;
  const std::filesystem::path file = dir / "audio.raw";
  testing_support::ClearedEnvironment scope({"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE"});
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.string().c_str(), 1);
  constexpr u64 kPeriodBytes = AudioOut::kBufferValues * sizeof(s16);

  AudioOut audio;
  ASSERT_TRUE(audio.open());
  ASSERT_TRUE(waitFor([&] { return fileSize(file) >= 2 * kPeriodBytes; }));

  std::vector<s16> values(6000);
  std::iota(values.begin(), values.end(), s16{1});
  audio.push(values);
  ASSERT_TRUE(waitFor([&] { return audio.queued() == 0; }));
  const u64 drained = fileSize(file);
  ASSERT_TRUE(waitFor([&] { return fileSize(file) >= drained + 2 * kPeriodBytes; }));
  audio.close();

  std::ifstream in(file, std::ios::binary);
  std::vector<s16> played(fileSize(file) / sizeof(s16));
  in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * sizeof(s16)));
  ASSERT_EQ(played.size() % AudioOut::kBufferValues, 0u) << "whole periods";

  const auto first = std::find_if(played.begin(), played.end(), [](s16 v) { return v != 0; });
  const size_t start = static_cast<size_t>(first - played.begin());
  EXPECT_GE(start, 2 * AudioOut::kBufferValues);
  EXPECT_EQ(start % AudioOut::kBufferValues, 0u) << "priming plays whole silent periods";
  ASSERT_GE(played.size(), start + values.size());
  EXPECT_TRUE(std::equal(values.begin(), values.end(), played.begin() + static_cast<std::ptrdiff_t>(start)));
  EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(start + values.size()), played.end(),
                          [](s16 v) { return v == 0; }));
  EXPECT_GT(played.size(), start + values.size());
}

}  // namespace
