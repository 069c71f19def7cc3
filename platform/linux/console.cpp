#include "platform/console.h"

#include <SDL.h>
#include <cstdlib>
#include <unistd.h>

namespace platform {

bool attachConsole() {
  // On Linux the parent's terminal is inherited: there is nothing to attach.
  // Only a terminal shows the lines to the player; a program started from a
  // desktop launcher writes to /dev/null or a journal, which nobody reads.
  return isatty(STDOUT_FILENO) == 1;
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void showErrorBox(const std::string& caption, const std::string& message) {
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!display) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), message.c_str(), nullptr);
}

}  // namespace platform
