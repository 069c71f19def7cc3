#include "platform/console.h"

#include <SDL.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool attachConsole() {
  // On Linux the parent's terminal, file or pipe is inherited: there is nothing
  // to attach, only to check that standard output leads somewhere.
  return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

void showErrorBox(const std::string& caption, const std::string& message) {
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!display) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), message.c_str(), nullptr);
}

}  // namespace platform
