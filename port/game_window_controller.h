#pragma once
// The game window's behaviour over the system's window: the title, framed
// and full screen, the window size, the mouse capture for the mouse camera,
// the hot keys, and every other key and mouse button handed to the pad
// input. It runs on the main thread: the per-frame callback pumps its events
// once per frame and has it show the picture the CPU renderer read out.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/window.h"
#include "port/game_window.h"

class PadInput;
struct Settings;

class GameWindowController final : public GameWindow {
public:
  // Runs the options and controls window on this window; returns when it closes.
  using OptionsWindow = std::function<void(GameWindowController&)>;
  // The frame-rate text of each presented frame ("" draws no counter).
  using CounterText = std::function<std::string()>;

  GameWindowController(std::unique_ptr<platform::Window> window, PadInput& input, Settings& settings,
                       CounterText counterText);

  // The window's first steps: placed at the fitted size of width x height and
  // shown, the mouse captured when it is in front with the cursor inside, the
  // title, then full screen when the settings say so.
  void start(int width, int height);

  // GameWindow.
  void present(std::span<const u32> pixels, u32 width, u32 height) override;
  void pumpMessages() override;
  bool gone() const override { return window_ == nullptr; }
  void* systemWindow() const override { return window_ ? window_->systemWindow() : nullptr; }

  // One event of the system's window: the hot keys, the capture, the keys.
  void handle(const platform::WindowEvent& event);

  // "Morvaine: Orvenhal  |  4:3  |  <hot-key help>", in the settings' language.
  std::string title() const;
  void updateWindowTitle();
  // Framed to full screen or back (a toggle); the choice is saved.
  void setFullScreen();
  // The outer rectangle that gives this client size on the window's monitor.
  platform::Rect fitClientSize(int width, int height);
  // Stores the size (saved) and applies it: at once when framed, on leaving
  // full screen otherwise.
  void applyWindowSize(int width, int height);
  void setMouseCapture(bool on);
  bool cursorInClient();

  OptionsWindow openOptionsWindow;  // F1; none: F1 only releases the keys and the mouse
  std::string windowTitleBase;
  bool mouseCaptured = false;
  std::optional<platform::Placement> savedPlacement;  // the framed place while full screen

  platform::Window* window() const { return window_.get(); }

private:
  void keyDown(const platform::WindowEvent& event);
  void mouseButton(const platform::WindowEvent& event);
  void sizeMoveEnded();
  void releaseInput();
  void close();

  std::unique_ptr<platform::Window> window_;
  PadInput& input_;
  Settings& settings_;
  CounterText counterText_;
};

// The start-up error of a window mode that cannot show a window at all (no
// display); empty when one may be tried.
std::string gameWindowProblem();

// Creates the game window with its first client size: null, with the reason
// in `error`, when the system gives none. The reason suggests --headless
// where no display is at hand.
std::unique_ptr<GameWindowController> createGameWindow(PadInput& input, Settings& settings, int width, int height,
                                                       std::string& error);
