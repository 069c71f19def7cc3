#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes away every sign of a display or a chosen audio driver for one case and
// puts the old values back.
class HeadlessEnvironment {
public:
  HeadlessEnvironment() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~HeadlessEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
    }
  }
  HeadlessEnvironment(const HeadlessEnvironment&) = delete;
  HeadlessEnvironment& operator=(const HeadlessEnvironment&) = delete;

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(PlatformAudio, HeadlessOpensNoDeviceAndNeverFills) {
  HeadlessEnvironment headless;
  int fills = 0;
  const auto device = platform::openAudioDevice({48000, 960, 4}, [&](std::span<s16>) { ++fills; });
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(fills, 0);
}

}  // namespace
