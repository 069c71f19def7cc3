/*
 * Turns the system window's events into game input and window behaviour. handle sorts each event,
 * keyDown takes the hot keys, and every other key and button reaches the pad input as a key state.
 * The mouse is confined only while the mouse-camera setting is on. Each toggle writes the shared
 * Settings and saves them at once. window_ becomes null once the window closes, and each entry
 * point that can run after that checks it first.
 */
#include "port/game_window_controller.h"

#include "extras/make_icon.h"
#include "platform/system.h"
#include "port/error_report.h"
#include "port/frame_rate_text.h"
#include "port/options_window.h"
#include "port/pad_input.h"
#include "port/picture_layout.h"
#include "port/settings.h"
#include "port/virtual_keys.h"

namespace {

using platform::WindowEvent;
using platform::WindowEventKind;

// Appended after the aspect ratio in the title; any language setting other than "en" gets the
// Portuguese text.
constexpr const char* kHelpEnglish =
    "  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: options and controls";
constexpr const char* kHelpPortuguese =
    "  |  Alt+Enter: tela cheia  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: op\xC3\xA7\xC3\xB5" "es e controles";

// The function keys are taken as consecutive codes from F1, so F8 is F1 + 7 and F11 is F1 + 10.
constexpr int kF1 = vk::kF1;
constexpr int kF8 = vk::kF1 + 7;
constexpr int kF9 = vk::kF1 + 8;
constexpr int kF10 = vk::kF1 + 9;
constexpr int kF11 = vk::kF1 + 10;

// The mouse buttons' virtual-key codes, released together with the mouse.
constexpr int kMouseButtons[] = {vk::kLeftButton, vk::kRightButton, vk::kMiddleButton};

// The hint to run headless is added only when the platform reports a missing display, not for
// other creation failures.
std::string windowFailure(const std::string& reason) {
  std::string message = "cannot create the game window: " + reason;
  if (!platform::missingDisplay().empty()) message += "; run with --headless";
  return message;
}

}  // namespace

GameWindowController::GameWindowController(std::unique_ptr<platform::Window> window, PadInput& input,
                                           Settings& settings, CounterText counterText)
    : windowTitleBase(kGameTitle),
      window_(std::move(window)),
      input_(input),
      settings_(settings),
      counterText_(std::move(counterText)) {}

// Capturing needs the window in front with the cursor inside; otherwise the mouse stays free until
// the window is activated or clicked.
void GameWindowController::start(int width, int height) {
  window_->place(fitClientSize(width, height));
  window_->show();
  if (window_->foreground() && cursorInClient()) setMouseCapture(true);
  updateWindowTitle();
  // Opened framed first, so that leaving full screen finds the fitted place.
  if (settings_.fullScreen) setFullScreen();
}

std::string GameWindowController::title() const {
  const bool english = settings_.language == "en";
  return windowTitleBase + "  |  " + (settings_.wide ? "16:9" : "4:3") + (english ? kHelpEnglish : kHelpPortuguese);
}

void GameWindowController::updateWindowTitle() {
  if (window_ != nullptr) window_->setTitle(title());
}

// The framed placement is read before entering full screen, because entering changes it; if
// entering fails, nothing is stored or saved. Leaving uses the placement saved on entry or,
// without one, a rectangle fitted to the saved size.
void GameWindowController::setFullScreen() {
  const bool framed = !window_->fullScreen();
  if (framed) {
    const platform::Placement placement{window_->outerRect(), window_->maximised()};
    if (!window_->enterFullScreen()) return;
    savedPlacement = placement;
  } else {
    window_->leaveFullScreen(savedPlacement.value_or(platform::Placement{fitClientSize(settings_.windowWidth, settings_.windowHeight)}));
  }
  window_->invalidate();
  settings_.fullScreen = framed;
  settings_.save();
}

platform::Rect GameWindowController::fitClientSize(int width, int height) {
  return ::fitClientSize(window_->workArea(), window_->frameSize(), width, height);
}

// The size is saved even with the window closed; while full screen it becomes the unmaximised
// placement used on leaving.
void GameWindowController::applyWindowSize(int width, int height) {
  settings_.windowWidth = width;
  settings_.windowHeight = height;
  settings_.save();
  if (window_ == nullptr) return;
  const platform::Rect fitted = fitClientSize(width, height);
  if (window_->fullScreen()) {
    savedPlacement = platform::Placement{fitted, false};
  } else {
    window_->place(fitted);
  }
}

// On, with the mouse camera on and the window not minimised, confines and captures; any other call
// releases only when captured and otherwise returns at once.
void GameWindowController::setMouseCapture(bool on) {
  bool captured = false;
  if (on && settings_.mouseCamera && !window_->minimised()) {
    // A repeated capture holds the cursor in the client area where it is now.
    window_->confineCursor(true);
    captured = true;
  } else if (!mouseCaptured) {
    return;
  } else {
    window_->confineCursor(false);
  }
  if (captured == mouseCaptured) return;
  mouseCaptured = captured;
  // A change either way clears pending mouse motion, and a release also lets go of the mouse
  // buttons so none stays pressed in the pad input.
  input_.mouseDeltaX = 0;
  input_.mouseDeltaY = 0;
  if (!captured) {
    for (const int button : kMouseButtons) input_.setKeyState(button, false);
  }
}

bool GameWindowController::cursorInClient() { return window_->cursorInClient(); }

void GameWindowController::releaseInput() { input_.releaseAllKeys(); }

// After the reset, gone() is true and handle, pumpMessages, present and updateWindowTitle return
// without touching the window.
void GameWindowController::close() {
  if (mouseCaptured) window_->confineCursor(false);
  mouseCaptured = false;
  window_->destroy();
  window_.reset();
}

// Each hot key returns before the final setKeyState, so the pad never sees it; Escape frees the
// mouse and still reaches the pad. Enter is a hot key only with the system flag set; otherwise it
// is a pad key.
void GameWindowController::keyDown(const WindowEvent& e) {
  const bool act = !e.repeat;  // hot keys act once per press and never reach the key states
  switch (e.key) {
    case kF1:
      if (!act) return;
      // Keys and capture are let go first because the callback returns only when the options
      // window closes; the title is rebuilt afterwards as the settings may have changed.
      setMouseCapture(false);
      releaseInput();
      if (openOptionsWindow) openOptionsWindow(*this);
      updateWindowTitle();
      return;
    case kF8:
      if (!act) return;
      settings_.minimap = !settings_.minimap;
      settings_.save();
      return;
    case kF9:
      if (!act) return;
      settings_.showFps = !settings_.showFps;
      settings_.save();
      // F9 and F10 change what is drawn, so a repaint is asked for; F8 only saves the setting.
      window_->invalidate();
      return;
    case kF10:
      if (!act) return;
      settings_.wide = !settings_.wide;
      settings_.save();
      updateWindowTitle();
      window_->invalidate();
      return;
    case kF11:
      if (act) setFullScreen();
      return;
    case vk::kEnter:
      if (e.system) {
        if (act) setFullScreen();
        return;
      }
      break;
    case vk::kEscape:
      setMouseCapture(false);
      break;
    default:
      break;
  }
  input_.setKeyState(e.key, true);
}

void GameWindowController::mouseButton(const WindowEvent& e) {
  // The click that captures the mouse is not a press.
  if (e.down && !mouseCaptured && settings_.mouseCamera) {
    setMouseCapture(true);
    return;
  }
  input_.setKeyState(e.key, e.down);
}

// Only a framed, unmaximised, unminimised client size is remembered, and it is saved only when it
// differs from the stored size.
void GameWindowController::sizeMoveEnded() {
  if (window_->fullScreen() || window_->maximised() || window_->minimised()) return;
  const platform::Size client = window_->clientSize();
  if (client.width == settings_.windowWidth && client.height == settings_.windowHeight) return;
  settings_.windowWidth = client.width;
  settings_.windowHeight = client.height;
  settings_.save();
}

void GameWindowController::handle(const WindowEvent& e) {
  // close can run in the middle of a pump, leaving later events with no window.
  if (window_ == nullptr) return;
  switch (e.kind) {
    case WindowEventKind::kKeyDown:
      keyDown(e);
      break;
    case WindowEventKind::kKeyUp:
      input_.setKeyState(e.key, false);
      break;
    case WindowEventKind::kMouseButton:
      mouseButton(e);
      break;
    case WindowEventKind::kMouseMotion:
      // Motion counts only while captured, so a free cursor moving over the window never turns the
      // camera.
      if (mouseCaptured) input_.addMouseMotion(e.dx, e.dy);
      break;
    case WindowEventKind::kFocusLost:
      setMouseCapture(false);
      // Releasing every key here means no key stays held down after the focus has moved away.
      releaseInput();
      break;
    case WindowEventKind::kActivated:
      if (cursorInClient()) setMouseCapture(true);
      break;
    case WindowEventKind::kResized:
      // Holds the cursor in the new client area; a minimised window lets it go.
      if (mouseCaptured) setMouseCapture(true);
      break;
    case WindowEventKind::kSizeMoveEnded:
      sizeMoveEnded();
      break;
    case WindowEventKind::kCloseRequested:
    case WindowEventKind::kQuit:
      close();
      break;
  }
}

void GameWindowController::pumpMessages() {
  WindowEvent event;
  while (window_ != nullptr && window_->nextEvent(event)) handle(event);
}

void GameWindowController::present(std::span<const u32> pixels, u32 width, u32 height) {
  // The pixel count is checked in size_t: as a u32 product, 65536 x 65536 would wrap to 0 and
  // pass.
  if (window_ == nullptr || pixels.empty() || width == 0 || height == 0 || pixels.size() < size_t{width} * height) {
    return;
  }
  const platform::Size client = window_->clientSize();
  const std::string counter = counterText_ ? counterText_() : std::string();
  const PictureLayout layout = layoutPicture(client.width, client.height, settings_.wide, counter);
  if (layout.picture.empty()) return;
  window_->present({.pixels = pixels,
                    .width = static_cast<int>(width),
                    .height = static_cast<int>(height),
                    .picture = layout.picture,
                    .bars = layout.bars,
                    .boxes = layout.boxes,
                    .lit = layout.lit,
                    .litColour = kCounterColour});
}

std::string gameWindowProblem() {
  const std::string missing = platform::missingDisplay();
  return missing.empty() ? std::string() : windowFailure(missing);
}

std::unique_ptr<GameWindowController> createGameWindow(PadInput& input, Settings& settings, int width, int height,
                                                       std::string& error) {
  std::string reason;
  std::unique_ptr<platform::Window> window =
      platform::createWindow({.title = kGameTitle, .client = {width, height}, .iconPath = iconPath()}, reason);
  if (window == nullptr) {
    error = windowFailure(reason);
    return nullptr;
  }
  auto controller = std::make_unique<GameWindowController>(std::move(window), input, settings, fpsText);
  // The callback keeps references to input and settings, which must outlive the controller.
  controller->openOptionsWindow = [&input, &settings](GameWindowController& game) {
    openOptionsWindow(game, settings, input);
  };
  controller->start(width, height);
  return controller;
}
