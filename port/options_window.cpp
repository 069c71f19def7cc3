/*
 * Runs the options window as a modal dialog over the game window. GameSide forwards the model's
 * requests to the GameWindowController and its window. The model is built on the stack with the
 * current start tab, and runDialog returns once the window closes. A flag stops a second window
 * from opening while one runs, and a language change opens the window once more on the Options
 * tab.
 */
#include "port/options_window.h"

#include <cstdio>

#include "port/game_window_controller.h"
#include "port/options_model.h"
#include "port/pad_input.h"
#include "port/settings.h"

int optionsStartTab = kControlsTab;

namespace {

bool optionsOpen = false;

class GameSide final : public OptionsModel::GameWindowSide {
public:
  explicit GameSide(GameWindowController& game) : game_(game) {}
  bool fullScreen() override { return game_.window()->fullScreen(); }
  void setFullScreen() override { game_.setFullScreen(); }
  void updateWindowTitle() override { game_.updateWindowTitle(); }
  void applyWindowSize(int width, int height) override { game_.applyWindowSize(width, height); }
  void invalidate() override { game_.window()->invalidate(); }
  platform::Rect workArea() override { return game_.window()->workArea(); }
  platform::Size frameSize() override { return game_.window()->frameSize(); }

private:
  GameWindowController& game_;
};

}  // namespace

void openOptionsWindow(GameWindowController& game, Settings& settings, PadInput& input) {
  if (optionsOpen || game.window() == nullptr) return;
  optionsOpen = true;
  GameSide side(game);
  OptionsModel model(settings, side, [&input] { return input.readPadButtons(); }, optionsStartTab);
  std::string error;
  const bool ran = game.window()->runDialog(model, error);
  // Cleared before the reopen below, which would otherwise return at once.
  optionsOpen = false;
  if (!ran) {
    std::printf("options window: %s\n", error.c_str());
    std::fflush(stdout);
    return;
  }
  if (model.reopen && game.window() != nullptr) {
    // Set only for the nested call and then put back, so the next opening starts on Controls
    // again.
    optionsStartTab = kOptionsTab;
    openOptionsWindow(game, settings, input);
    optionsStartTab = kControlsTab;
  }
}
