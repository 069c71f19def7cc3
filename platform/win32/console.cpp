/*
 * Sends the program's console output as UTF-8, attaching to the parent's console when the process
 * has no standard output. It also reports whether standard error is a console and shows a modal
 * error box.
 */
#include "platform/console.h"

#include <cstdio>
#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

bool attachConsole() {
  // The program's lines are UTF-8 (image names and paths among them).
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // A console program, or one whose output is redirected, already has a handle, so only the code
  // page changes.
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    SetConsoleOutputCP(CP_UTF8);
    return true;
  }
  // False when the parent has no console, for example when the program is started from the
  // desktop.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  SetConsoleOutputCP(CP_UTF8);
  FILE* ignored = nullptr;
  // stdout and stderr are opened again on the attached console so that C stdio writes reach it.
  freopen_s(&ignored, "CONOUT$", "w", stdout);
  freopen_s(&ignored, "CONOUT$", "w", stderr);
  return true;
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe, so redirected standard error gives false.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void showErrorBox(const std::string& caption, const std::string& message) {
  MessageBoxW(nullptr, widen(message).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace platform
