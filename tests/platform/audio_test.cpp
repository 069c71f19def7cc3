#include "platform/audio.h"

#include <gtest/gtest.h>

#include <span>

#include "support/environment.h"

namespace {

TEST(PlatformAudio, HeadlessOpensNoDeviceAndNeverFills) {
  // No sign of a display or of a chosen audio driver.
  testing_support::ClearedEnvironment headless({"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER"});
  int fills = 0;
  const auto device = platform::openAudioDevice({48000, 960, 4}, [&](std::span<s16>) { ++fills; });
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(fills, 0);
}

}  // namespace
