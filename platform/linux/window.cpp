// The game window on SDL2. Full screen is SDL's desktop full screen, the
// mouse capture its relative mouse mode; the picture is drawn into the
// window's own surface. Without a window manager the frame is 0 x 0 and the
// work area the whole screen; a window manager's own close key (Alt+F4)
// arrives as a close request, which ends the run like the close box.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/dialog.h"
#include "platform/linux/sdl_keys.h"
#include "platform/picture_draw.h"
#include "platform/window.h"

namespace platform {

namespace {

// The end of a move or a resize: SDL tells none, so it is the moment this
// long after the last size change.
constexpr Uint32 kSizeMoveEndMs = 300;


// SDL rectangles hold a corner and a size, Rect holds both corners: {10, 20, 100, 50} becomes {10,
// 20, 110, 70}.
Rect rectOf(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// The 48- or 64-pixel image of an icon file, when it is an uncompressed
// 32-bit one: every size and offset is checked against the file.
SDL_Surface* loadIcon(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Little-endian reads with no bounds check of their own, so every offset is checked against the
  // file size before it is read.
  auto u16At = [&](size_t o) { return static_cast<u32>(file[o] | file[o + 1] << 8); };
  auto u32At = [&](size_t o) { return u16At(o) | u16At(o + 2) << 16; };
  constexpr size_t kHeader = 6, kEntry = 16, kBitmapHeader = 40;
  // The header is a zero, a 1 and the entry count; each 16-byte entry follows it in turn.
  if (file.size() < kHeader || u16At(0) != 0 || u16At(2) != 1) return nullptr;
  const size_t count = u16At(4);
  for (size_t i = 0; i < count; ++i) {
    const size_t e = kHeader + i * kEntry;
    if (e + kEntry > file.size()) return nullptr;
    // A width byte of 0 stands for 256, which is then skipped like any side other than 48 or 64.
    const int side = file[e] == 0 ? 256 : file[e];
    if (side != 48 && side != 64) continue;
    const u64 size = u32At(e + 8), offset = u32At(e + 12);
    const u64 pixelBytes = u64{4} * side * side;
    // The entry's data must lie inside the file and hold the 40-byte header plus 4 bytes a pixel:
    // a 48-pixel image needs 40 + 9,216 bytes.
    if (offset + size > file.size() || size < kBitmapHeader + pixelBytes) continue;
    const size_t b = static_cast<size_t>(offset);
    // The bitmap header must give its own size 40, the side as width, twice the side as height, 32
    // bits a pixel and 0 for compression; any other entry is passed over.
    if (u32At(b) != kBitmapHeader || static_cast<int>(u32At(b + 4)) != side ||
        static_cast<int>(u32At(b + 8)) != 2 * side || u16At(b + 14) != 32 || u32At(b + 16) != 0) {
      continue;
    }
    // The file's pixels are stored in B, G, R, A byte order, so this format lets rows be copied
    // unchanged.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_BGRA32);
    if (icon == nullptr) return nullptr;
    // Rows bottom first in the file.
    for (int y = 0; y < side; ++y) {
      // Output row y takes stored row side - 1 - y: with side 48, row 0 comes from stored row 47.
      const u8* row = file.data() + b + kBitmapHeader + static_cast<size_t>(side - 1 - y) * side * 4;
      std::memcpy(static_cast<u8*>(icon->pixels) + static_cast<size_t>(y) * icon->pitch, row, size_t(side) * 4);
    }
    return icon;
  }
  return nullptr;
}

// Owns one SDL window and one reference on SDL's video subsystem; both are given back by destroy,
// which the destructor also calls.
class SdlWindow final : public Window {
public:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  ~SdlWindow() override { destroy(); }

  // Drains SDL's queue until an event translates, dropping those that map to nothing; after
  // destroy nothing is polled.
  bool nextEvent(WindowEvent& out) override {
    SDL_Event e;
    while (window_ != nullptr && SDL_PollEvent(&e) != 0) {
      if (translate(e, out)) return true;
    }
    // Only once the queue is empty and kSizeMoveEndMs have passed since the last size or move
    // change does a single kSizeMoveEnded follow; SDL_TICKS_PASSED holds across the tick counter's
    // wrap-around.
    if (resizePending_ && SDL_TICKS_PASSED(SDL_GetTicks(), lastResize_ + kSizeMoveEndMs)) {
      resizePending_ = false;
      out = {.kind = WindowEventKind::kSizeMoveEnded};
      return true;
    }
    return false;
  }

  Size clientSize() override {
    // A minimised window reports 0 x 0 rather than its last size.
    if (minimised()) return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
  }
  // SDL's position and size are the client's, so the borders go around them: client at (100, 80)
  // sized 640 x 480, with a top border of 30 and 1 elsewhere, gives {99, 50, 741, 561}.
  Rect outerRect() override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    const Size client = clientSize();
    const Borders b = borders();
    return {x - b.left, y - b.top, x + client.width + b.right, y + client.height + b.bottom};
  }
  Rect monitorRect() override {
    SDL_Rect r{};
    SDL_GetDisplayBounds(display(), &r);
    return rectOf(r);
  }
  Rect workArea() override {
    SDL_Rect r{};
    // Falls back to the whole display when SDL cannot give its usable area.
    if (SDL_GetDisplayUsableBounds(display(), &r) != 0) SDL_GetDisplayBounds(display(), &r);
    return rectOf(r);
  }
  Size frameSize() override {
    const Borders b = borders();
    return {b.left + b.right, b.top + b.bottom};
  }
  // The desktop flag includes the plain full-screen bit, so both bits are required; plain full
  // screen alone reads as false.
  bool fullScreen() override { return (flags() & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP; }
  bool minimised() override { return (flags() & SDL_WINDOW_MINIMIZED) != 0; }
  bool maximised() override { return (flags() & SDL_WINDOW_MAXIMIZED) != 0; }
  bool foreground() override { return (flags() & SDL_WINDOW_INPUT_FOCUS) != 0; }
  bool cursorInClient() override { return SDL_GetMouseFocus() == window_; }

  void setTitle(const std::string& utf8) override { SDL_SetWindowTitle(window_, utf8.c_str()); }
  void show() override { SDL_ShowWindow(window_); }
  // Takes an outer rectangle: the window is restored first, then given the client size and
  // position inside its borders.
  void place(const Rect& outer) override {
    SDL_RestoreWindow(window_);
    const Borders b = borders();
    SDL_SetWindowSize(window_, outer.width() - b.left - b.right, outer.height() - b.top - b.bottom);
    SDL_SetWindowPosition(window_, outer.left + b.left, outer.top + b.top);
  }
  bool enterFullScreen() override { return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0; }
  // Full screen is left before placing, because borders() reports none while full screen;
  // maximising comes last, after the restored rectangle is set.
  void leaveFullScreen(const Placement& placement) override {
    SDL_SetWindowFullscreen(window_, 0);
    place(placement.outer);
    if (placement.maximised) SDL_MaximizeWindow(window_);
  }
  void confineCursor(bool on) override {
    // Relative mode hides the cursor, holds it in the window and reports motion only.
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    // Remembered because motion is translated only in relative mode and destroy must switch the
    // mode off.
    relative_ = on;
  }
  void invalidate() override {}  // every frame is drawn whole

  void present(const PictureDraw& draw) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    // Four-byte surfaces in these four layouts are drawn into directly; any other layout goes
    // through converted_.
    const bool direct = surface->format->BytesPerPixel == 4 &&
                        (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                         surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                         surface->format->format == SDL_PIXELFORMAT_BGR888 ||
                         surface->format->format == SDL_PIXELFORMAT_ABGR8888);
    // A surface that must be locked and cannot be is not drawn this frame.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (direct) {
      // Two layouts take B, G, R, X order, the other two R, G, B, X.
      const bool bgrx = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
      drawer_.draw(draw, {.pixels = static_cast<u32*>(surface->pixels),
                          .pitch = surface->pitch / 4,
                          .width = surface->w,
                          .height = surface->h,
                          .order = bgrx ? PixelOrder::kBgrx : PixelOrder::kRgbx});
    } else {
      // Another surface format: drawn in B, G, R, X and converted.
      converted_.resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
      // converted_ rows are exactly the surface width, so its pitch is w pixels here and w * 4
      // bytes for the conversion.
      drawer_.draw(draw, {.pixels = converted_.data(), .pitch = surface->w, .width = surface->w, .height = surface->h});
      SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, converted_.data(), surface->w * 4,
                        surface->format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
  }

  bool runDialog(DialogModel& model, std::string& error) override { return runSdlDialog(window_, model, error); }
  void* systemWindow() override { return window_; }

  void destroy() override {
    // Returns at once when already destroyed, so the destructor after an explicit destroy does
    // nothing.
    if (window_ == nullptr) return;
    if (relative_) SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

private:
  struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
  };

  Borders borders() {
    Borders b;
    // Zero in full screen, and zero when SDL cannot read the borders, as without a window manager.
    if (fullScreen() || SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
    return b;
  }
  Uint32 flags() { return SDL_GetWindowFlags(window_); }
  // A failing index is negative; display 0 stands in then.
  int display() { return std::max(SDL_GetWindowDisplayIndex(window_), 0); }

  bool translate(const SDL_Event& e, WindowEvent& out) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The modulo keeps any scancode inside the table; keys without a code read 0 and are
        // dropped.
        const u8 key = kKeyTable[size_t(e.key.keysym.scancode) % kKeyTable.size()];
        if (key == 0) return false;
        const bool down = e.type == SDL_KEYDOWN;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        out = {.kind = down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp,
               .key = key,
               .repeat = down && e.key.repeat != 0,
               .system = alt || key == kVkF10 || key == kVkAlt};
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int key = buttonKey(e.button.button);
        if (key == 0) return false;
        out = {.kind = WindowEventKind::kMouseButton, .key = key, .down = e.type == SDL_MOUSEBUTTONDOWN};
        return true;
      }
      case SDL_MOUSEMOTION:
        // Motion is reported only while the cursor is confined, as SDL's relative deltas.
        if (!relative_) return false;
        out = {.kind = WindowEventKind::kMouseMotion, .dx = e.motion.xrel, .dy = e.motion.yrel};
        return true;
      case SDL_WINDOWEVENT:
        return translateWindowEvent(e.window, out);
      case SDL_QUIT:
        out = {.kind = WindowEventKind::kQuit};
        return true;
      default:
        return false;
    }
  }

  bool translateWindowEvent(const SDL_WindowEvent& w, WindowEvent& out) {
    switch (w.event) {
      case SDL_WINDOWEVENT_FOCUS_LOST:
        out = {.kind = WindowEventKind::kFocusLost};
        return true;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        out = {.kind = WindowEventKind::kActivated};
        return true;
      // Size and move changes restart the wait that nextEvent uses to report the end of a move or
      // resize.
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_MOVED:
        resizePending_ = true;
        lastResize_ = SDL_GetTicks();
        out = {.kind = WindowEventKind::kResized};
        return true;
      // These state changes report a resize too but do not start that wait.
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
        out = {.kind = WindowEventKind::kResized};
        return true;
      case SDL_WINDOWEVENT_CLOSE:
        out = {.kind = WindowEventKind::kCloseRequested};
        return true;
      default:
        return false;
    }
  }

  // Null once destroyed; nextEvent then stops polling.
  SDL_Window* window_;
  PictureDrawer drawer_;
  // Kept between frames so the conversion buffer is only resized when the surface size changes.
  std::vector<u32> converted_;
  bool relative_ = false;
  bool resizePending_ = false;
  Uint32 lastResize_ = 0;
};

bool hasValue(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset.
  return v != nullptr && *v != '\0';
}

}  // namespace

std::string missingDisplay() {
  if (hasValue("DISPLAY") || hasValue("WAYLAND_DISPLAY")) return {};
  return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

std::unique_ptr<Window> createWindow(const WindowRequest& request, std::string& error) {
  // SDL would fall back on a video driver that shows nothing.
  error = missingDisplay();
  if (!error.empty()) return nullptr;
  // The surface is the window's own shared-memory image: SDL would otherwise
  // try an OpenGL texture for it, making the window anew on the way.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_Window* window =
      SDL_CreateWindow(request.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, request.client.width,
                       request.client.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // An icon file that is missing or has no suitable image leaves the window with SDL's own icon.
  if (SDL_Surface* icon = loadIcon(request.iconPath)) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  return std::make_unique<SdlWindow>(window);
}

}  // namespace platform
