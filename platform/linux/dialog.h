#pragma once
// The SDL view of a dialog model: a second window, made modal for the game
// window, whose controls a small painter draws with SDL2_ttf text.
#include <SDL.h>

#include <string>

#include "platform/dialog.h"

namespace platform {

// Runs the dialog until the model is closed; false, with the reason and
// nothing shown, when it cannot open (no sans-serif font, no window). A quit
// that arrives meanwhile closes it and is pushed again for the game loop.
bool runSdlDialog(SDL_Window* owner, DialogModel& model, std::string& error);

}  // namespace platform
