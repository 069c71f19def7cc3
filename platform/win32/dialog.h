#pragma once
// The Win32 view of a dialog model: class "velmire-controls", owned by the
// game window, which stays disabled while the dialog runs and, when the model
// reopens, until the next one has closed.
#include <windows.h>

#include <string>

#include "platform/dialog.h"

namespace platform {

// Runs the dialog until the model is closed; false, with the reason and
// nothing shown, when the class is not registered or the window cannot be
// made. A quit met meanwhile closes it and is posted again for the game loop.
bool runWin32Dialog(HWND owner, DialogModel& model, std::string& error);

// The dialog's window procedure.
LRESULT CALLBACK optionsWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
