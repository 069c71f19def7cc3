// A game window with F1's options and controls window, for the window's tests
// on a virtual screen: the settings file is the one given, the picture a
// small grey one; it runs until the game window closes. Every change the
// options window tells the machine about prints "settings changed".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/controller.h"
#include "port/game_window_controller.h"
#include "port/pad_input.h"
#include "port/settings.h"

namespace {

constexpr u32 kGrey = 0x404040;
constexpr u32 kPictureWidth = 4;
constexpr u32 kPictureHeight = 3;
constexpr auto kFrame = std::chrono::milliseconds(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: velmire_options_demo SETTINGS_FILE\n");
    return 2;
  }
  Settings& s = settings();
  const std::filesystem::path file = argv[1];
  const bool existed = std::filesystem::exists(file);
  s.load(file);
  if (!existed) s.save();
  setSettingsChangedCallback([] {
    std::printf("settings changed\n");
    std::fflush(stdout);
  });
  PadInput input(s, platform::readController);
  std::string error;
  std::unique_ptr<GameWindowController> window = createGameWindow(input, s, s.windowWidth, s.windowHeight, error);
  if (window == nullptr) {
    std::printf("error: %s\n", error.c_str());
    return 1;
  }
  const std::vector<u32> picture(kPictureWidth * kPictureHeight, kGrey);
  while (!window->gone()) {
    window->pumpMessages();
    window->present(picture, kPictureWidth, kPictureHeight);
    std::this_thread::sleep_for(kFrame);
  }
  std::printf("closed\n");
  return 0;
}
