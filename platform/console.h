#pragma once
// Console and message boxes: the seam between the error report and the system.
#include <string>

namespace platform {

// Makes standard output and standard error reach a console: the program's own,
// or its parent's when it was started without one. True when the lines written
// there are seen: on Windows standard output reaches a console, a file or a
// pipe; on Linux it is a terminal.
bool attachConsole();

// True when standard error is a terminal (a console window on Windows): a
// line rewritten in place shows there, in a file it only piles up.
bool standardErrorIsTerminal();

// Shows a modal error box with the error icon, or nothing where no display is at
// hand. Both texts are UTF-8.
void showErrorBox(const std::string& caption, const std::string& message);

}  // namespace platform
