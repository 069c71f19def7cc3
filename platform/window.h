#pragma once
// The game window as the operating system gives it: the main thread creates
// it and takes its events once per frame. Events are portable (Windows
// virtual-key codes, relative mouse motion, focus and size changes); the
// geometry answers in screen pixels; present draws one picture with its bars
// and overlay cells. The hot keys and the mouse capture live above this seam.
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/types.h"

namespace platform {

class DialogModel;

// Left and top inside, right and bottom outside.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

enum class WindowEventKind : u8 {
  kKeyDown,
  kKeyUp,
  kMouseButton,
  kMouseMotion,     // relative motion, only while the cursor is confined
  kFocusLost,       // the keyboard went to another window
  kActivated,       // the window came to the front by the keyboard (or the system)
  kResized,         // moved, sized, minimised or restored
  kSizeMoveEnded,   // the player stopped moving or sizing it
  kCloseRequested,  // the close box, or the window manager's own close key
  kQuit,            // the system ends the program
};

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kQuit;
  int key = 0;          // virtual-key code of a key, or 1, 2, 4 for the left, right, middle button
  bool down = false;    // mouse button pressed (else released)
  bool repeat = false;  // key down: the key was already down
  bool system = false;  // key down: a system key (Alt held, Alt itself or F10)
  int dx = 0;           // relative motion
  int dy = 0;
};

// One picture for the client area, in client coordinates, drawn in this
// order: the black bars, the picture scaled into `picture`, the black boxes
// over it, the lit cells. Every rectangle lies inside the client area.
struct PictureDraw {
  std::span<const u32> pixels;  // width x height, rows from the top, R in bits 0-7, G 8-15, B 16-23
  int width = 0;
  int height = 0;
  Rect picture;
  std::span<const Rect> bars;
  std::span<const Rect> boxes;
  std::span<const Rect> lit;
  u32 litColour = 0;  // as the pixels
};

// The framed window's place, kept while the window covers its monitor.
struct Placement {
  Rect outer;  // screen coordinates, frame included
  bool maximised = false;
};

class Window {
public:
  virtual ~Window() = default;

  // The next waiting event; false when none is left.
  virtual bool nextEvent(WindowEvent& event) = 0;

  virtual Size clientSize() = 0;
  virtual Rect outerRect() = 0;    // frame included, screen coordinates
  virtual Rect monitorRect() = 0;  // of the monitor that holds most of the window
  virtual Rect workArea() = 0;     // that monitor without the task bars
  virtual Size frameSize() = 0;    // what a frame adds to a client area; 0 x 0 without one
  virtual bool fullScreen() = 0;
  virtual bool minimised() = 0;
  virtual bool maximised() = 0;
  virtual bool foreground() = 0;
  virtual bool cursorInClient() = 0;

  virtual void setTitle(const std::string& utf8) = 0;
  virtual void show() = 0;
  // Restores a framed window and gives it this place.
  virtual void place(const Rect& outer) = 0;
  // Covers the monitor without a frame; false, with nothing changed, when the
  // monitor cannot be told.
  virtual bool enterFullScreen() = 0;
  // Framed again, at the place given.
  virtual void leaveFullScreen(const Placement& placement) = 0;
  // On: the cursor is held in the client area and hidden, and relative motion
  // arrives as events. Off: free and shown.
  virtual void confineCursor(bool on) = 0;
  // Asks for the client area to be drawn again.
  virtual void invalidate() = 0;
  virtual void present(const PictureDraw& draw) = 0;
  // The window goes; only the destructor may follow.
  virtual void destroy() = 0;
  // The system's own window, which a graphics device presents into (a
  // window handle on Windows); null when there is none.
  virtual void* systemWindow() { return nullptr; }
  // Runs the model's dialog as a second window made modal for this one and
  // returns when the model is closed. False, with the reason in `error` and
  // nothing shown, when the dialog cannot open.
  virtual bool runDialog(DialogModel& model, std::string& error) {
    (void)model;
    error = "this window opens no dialogs";
    return false;
  }
};

struct WindowRequest {
  std::string title;             // UTF-8
  Size client;                   // first client size, before the caller places it
  std::filesystem::path iconPath;  // an icon file; the program's own icon when it does not load
};

// Why no window can show at all (on Linux: neither DISPLAY nor
// WAYLAND_DISPLAY is set); empty when a display is at hand.
std::string missingDisplay();

// A hidden framed window; null with the reason in `error` (no display, ...).
std::unique_ptr<Window> createWindow(const WindowRequest& request, std::string& error);

}  // namespace platform
