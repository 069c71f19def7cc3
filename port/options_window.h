#pragma once
// F1's options and controls window: a model over the settings and the game
// window, run by the system's view as a modal window until it closes, and
// opened again on the Options tab when the player changed the language.
class GameWindowController;
class PadInput;
struct Settings;

// The tab shown when the window opens: 0 Controls, 1 Options (while it
// reopens after a language change).
extern int optionsStartTab;

// Returns when the window closes; does nothing while one is open. A view that
// cannot open (on Linux: no font) prints one line and shows nothing.
void openOptionsWindow(GameWindowController& game, Settings& settings, PadInput& input);
