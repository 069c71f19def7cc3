#pragma once
// Start-up services beside the game window: the console, the error report and
// the disc-image dialog.
#include <filesystem>
#include <string>

inline constexpr const char* kGameTitle = "Morvaine: Orvenhal";

// Standard output reaches a console, a file or a pipe.
extern bool hasConsole;

// First step of start-up: so that the program's lines reach the console that
// started it.
void attachParentConsole();

// "error: <message>" on standard output; without a console also a message box.
void reportError(const std::string& message);

// The open-file dialog for the disc image; empty when the user cancels.
std::filesystem::path chooseDiscImage();
