// The game window on Win32: class "velmire", raw mouse input while the
// cursor is clipped, borderless full screen over the monitor, and the picture
// drawn with StretchDIBits (COLORONCOLOR) and FillRect. The window procedure
// turns messages into portable events, which the main thread takes once per
// frame; every key-down, also a system one, is consumed there, so Alt+F4
// reaches only the key states.
#include <windows.h>

#include <deque>
#include <vector>

#include "platform/picture_draw.h"
#include "platform/win32/dialog.h"
#include "platform/win32/wide.h"
#include "platform/window.h"

namespace platform {

namespace {

// The class is registered once per process, and create ignores a failed second registration.
constexpr wchar_t kClassName[] = L"velmire";
constexpr int kFirstWidth = 640;  // before the caller places it
constexpr int kFirstHeight = 480;
// Resource number of the icon built into the program, used when the icon file does not load.
constexpr int kIconResource = 1;
// Bit 30 of a key message's lParam holds the previous key state, so auto-repeat key-downs have it
// set.
constexpr LPARAM kRepeatBit = 1 << 30;  // the key was already down
constexpr USHORT kGenericDesktopPage = 1;
constexpr USHORT kMouseUsage = 2;

Rect rectOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Loads a square icon of the given side from the file, or else from the program's resource; null
// when both fail.
HICON loadIcon(const std::filesystem::path& path, int side) {
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.wstring().c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
  if (icon == nullptr) {
    icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, side, side, 0));
  }
  return icon;
}

// Owns one window handle. The window procedure reaches the object through the handle's user data,
// which stays set from WM_NCCREATE until destroy clears it.
class Win32Window final : public Window {
public:
  Win32Window() = default;
  ~Win32Window() override { destroy(); }

  // Passes this as the creation parameter, so procedure can bind the handle to the object before
  // any message is handled; the window starts hidden at 640 x 480.
  bool create(const WindowRequest& request, std::string& error) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const int large = GetSystemMetrics(SM_CXICON);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Window::procedure;
    wc.hInstance = instance;
    wc.hIcon = loadIcon(request.iconPath, large);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // a second registration fails harmlessly
    const std::wstring title = widen(request.title);
    hwnd_ = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            kFirstWidth, kFirstHeight, nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) {
      error = "CreateWindowExW failed with error " + std::to_string(GetLastError());
      return false;
    }
    const int small = GetSystemMetrics(SM_CXSMICON);
    // The large icon comes from the class; the small one is sent separately at its own system
    // size.
    if (HICON icon = loadIcon(request.iconPath, small)) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    RAWINPUTDEVICE mouse{kGenericDesktopPage, kMouseUsage, 0, hwnd_};
    // Raw mouse input goes to this window; a failed registration is not reported, and it only
    // means no motion events arrive.
    RegisterRawInputDevices(&mouse, 1, sizeof(mouse));
    return true;
  }

  // Pumps messages only until at least one event is queued; WM_QUIT becomes kQuit. After destroy,
  // queued events are still handed out, but no messages are pumped.
  bool nextEvent(WindowEvent& out) override {
    MSG msg;
    while (events_.empty() && hwnd_ != nullptr && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) events_.push_back({.kind = WindowEventKind::kQuit});
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
  }

  Size clientSize() override {
    RECT r{};
    if (!GetClientRect(hwnd_, &r)) return {};
    return {r.right - r.left, r.bottom - r.top};
  }
  Rect outerRect() override {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return rectOf(r);
  }
  Rect monitorRect() override {
    MONITORINFO mi{};
    return monitorInfo(mi) ? rectOf(mi.rcMonitor) : Rect{};
  }
  Rect workArea() override {
    MONITORINFO mi{};
    return monitorInfo(mi) ? rectOf(mi.rcWork) : Rect{};
  }
  Size frameSize() override {
    RECT r{0, 0, 0, 0};
    // Grows an empty rectangle by the framed style's borders and caption: with 8-pixel borders and
    // a 31-pixel caption it becomes -8, -31, 8, 8, which is 16 x 39.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return {r.right - r.left, r.bottom - r.top};
  }
  // Read from the style: enterFullScreen clears every overlapped-window bit and leaveFullScreen
  // sets them back.
  bool fullScreen() override { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_OVERLAPPEDWINDOW) == 0; }
  bool minimised() override { return IsIconic(hwnd_) != 0; }
  bool maximised() override { return IsZoomed(hwnd_) != 0; }
  bool foreground() override { return GetForegroundWindow() == hwnd_; }
  bool cursorInClient() override {
    POINT p;
    RECT r;
    if (!GetCursorPos(&p) || !ScreenToClient(hwnd_, &p) || !GetClientRect(hwnd_, &r)) return false;
    return PtInRect(&r, p) != 0;
  }

  void setTitle(const std::string& utf8) override { SetWindowTextW(hwnd_, widen(utf8).c_str()); }
  void show() override { ShowWindow(hwnd_, SW_SHOW); }
  void place(const Rect& r) override {
    // Restoring first makes a maximised or minimised window take the new rectangle as its normal
    // place.
    ShowWindow(hwnd_, SW_RESTORE);
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER);
  }
  bool enterFullScreen() override {
    MONITORINFO mi{};
    if (!monitorInfo(mi)) return false;
    const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    // The frame bits go first; SWP_FRAMECHANGED then makes the system recompute the non-client
    // area, so the client covers the whole monitor.
    SetWindowLongW(hwnd_, GWL_STYLE, style & ~WS_OVERLAPPEDWINDOW);
    SetWindowPos(hwnd_, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                 mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    return true;
  }
  void leaveFullScreen(const Placement& p) override {
    const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
    SetWindowLongW(hwnd_, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
    // Positioned before maximising, so a later restore returns the window to p.outer.
    SetWindowPos(hwnd_, nullptr, p.outer.left, p.outer.top, p.outer.width(), p.outer.height(),
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    if (p.maximised) ShowWindow(hwnd_, SW_MAXIMIZE);
  }
  void confineCursor(bool on) override {
    if (on) {
      RECT r;
      GetClientRect(hwnd_, &r);
      // Client corners are mapped to screen coordinates, as ClipCursor wants; calling again while
      // on re-clips after the window moves or resizes.
      MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
      ClipCursor(&r);
      // Hidden only on the switch to on; WM_SETCURSOR keeps it hidden afterwards while it is over
      // the client area.
      if (!confined_) SetCursor(nullptr);
    } else {
      ClipCursor(nullptr);
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    }
    confined_ = on;
  }
  void invalidate() override { InvalidateRect(hwnd_, nullptr, TRUE); }

  void present(const PictureDraw& d) override {
    // GDI wants B, G, R, X: red and blue swap places.
    bgr_.resize(d.pixels.size());
    // bgr_ keeps its storage between frames, so same-sized frames do not reallocate.
    for (size_t i = 0; i < d.pixels.size(); ++i) bgr_[i] = swapRedBlue(d.pixels[i]);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = d.width;
    bi.bmiHeader.biHeight = -d.height;  // rows from the top
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd_);
    if (dc == nullptr) return;
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Bars first, then the scaled picture, then the boxes over it, then the lit cells: the order
    // PictureDraw prescribes.
    for (const Rect& r : d.bars) fill(dc, r, black);
    // COLORONCOLOR drops rows and columns when shrinking instead of blending them.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, d.picture.left, d.picture.top, d.picture.width(), d.picture.height(), 0, 0, d.width, d.height,
                  bgr_.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    for (const Rect& r : d.boxes) fill(dc, r, black);
    if (!d.lit.empty()) {
      // litColour holds red in bits 0-7, green in 8-15 and blue in 16-23; RGB takes them in that
      // order, so 0x0000FF becomes pure red.
      const HBRUSH lit = CreateSolidBrush(RGB(d.litColour & 0xFF, d.litColour >> 8 & 0xFF, d.litColour >> 16 & 0xFF));
      for (const Rect& r : d.lit) fill(dc, r, lit);
      DeleteObject(lit);
    }
    ReleaseDC(hwnd_, dc);
  }

  bool runDialog(DialogModel& model, std::string& error) override { return runWin32Dialog(hwnd_, model, error); }
  void* systemWindow() override { return hwnd_; }

  void destroy() override {
    if (hwnd_ == nullptr) return;
    if (confined_) ClipCursor(nullptr);
    // User data is cleared first, so messages sent during DestroyWindow, WM_DESTROY included,
    // reach only DefWindowProcW: no events are queued and no quit message is posted.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    // A null handle makes a second destroy, such as the destructor's, do nothing.
    hwnd_ = nullptr;
  }

private:
  static void fill(HDC dc, const Rect& r, HBRUSH brush) {
    const RECT rect{r.left, r.top, r.right, r.bottom};
    FillRect(dc, &rect, brush);
  }

  bool monitorInfo(MONITORINFO& mi) {
    mi.cbSize = sizeof(mi);
    // The monitor holding most of the window, or the primary one when the window is on none.
    return GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi) != 0;
  }

  void push(const WindowEvent& e) { events_.push_back(e); }

  // Binds the handle to the object from WM_NCCREATE's creation parameter; messages before that,
  // and after destroy clears the binding, get default handling.
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(hwnd, message, wParam, lParam);
  }

  LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      // Quit is posted only when the window is destroyed while still bound, for example by the
      // system; nextEvent turns it into kQuit.
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      case WM_MOVE:
      case WM_SIZE:
        push({.kind = WindowEventKind::kResized});
        break;
      case WM_ACTIVATE:
        // Only WA_ACTIVE counts: activation by a mouse click (WA_CLICKACTIVE) and deactivation
        // queue nothing.
        if (LOWORD(wParam) == WA_ACTIVE) push({.kind = WindowEventKind::kActivated});
        break;
      case WM_KILLFOCUS:
        push({.kind = WindowEventKind::kFocusLost});
        return 0;
      case WM_CLOSE:
        // Returning 0 keeps the window alive, and the caller decides whether to destroy it.
        push({.kind = WindowEventKind::kCloseRequested});
        return 0;
      case WM_SETCURSOR:
        // Hides the cursor over the client area while confined; returning 1 stops the default
        // handling from putting the class arrow back.
        if (confined_ && LOWORD(lParam) == HTCLIENT) {
          SetCursor(nullptr);
          return 1;
        }
        break;
      case WM_INPUT: {
        RAWINPUT raw{};
        UINT size = sizeof(raw);
        // The buffer fits a mouse record, the only device registered. Only relative motion is
        // queued, and only while confined; absolute motion is dropped.
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) !=
                static_cast<UINT>(-1) &&
            raw.header.dwType == RIM_TYPEMOUSE && (raw.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) == 0 && confined_) {
          push({.kind = WindowEventKind::kMouseMotion, .dx = raw.data.mouse.lLastX, .dy = raw.data.mouse.lLastY});
        }
        break;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Plain and system key-downs are both consumed without DefWindowProcW, so F10 opens no
        // menu and Alt+F4 produces no WM_CLOSE.
        push({.kind = WindowEventKind::kKeyDown,
              .key = static_cast<int>(wParam),
              .repeat = (lParam & kRepeatBit) != 0,
              .system = message == WM_SYSKEYDOWN});
        return 0;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        push({.kind = WindowEventKind::kKeyUp, .key = static_cast<int>(wParam)});
        return 0;
      case WM_LBUTTONDOWN: case WM_LBUTTONUP:
        push({.kind = WindowEventKind::kMouseButton, .key = 1, .down = message == WM_LBUTTONDOWN});
        return 0;
      case WM_RBUTTONDOWN: case WM_RBUTTONUP:
        push({.kind = WindowEventKind::kMouseButton, .key = 2, .down = message == WM_RBUTTONDOWN});
        return 0;
      case WM_MBUTTONDOWN: case WM_MBUTTONUP:
        push({.kind = WindowEventKind::kMouseButton, .key = 4, .down = message == WM_MBUTTONDOWN});
        return 0;
      case WM_EXITSIZEMOVE:
        push({.kind = WindowEventKind::kSizeMoveEnded});
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  std::deque<WindowEvent> events_;
  std::vector<u32> bgr_;
  // Whether the cursor is clipped; it gates raw motion events and the hidden cursor.
  bool confined_ = false;
};

}  // namespace

std::string missingDisplay() { return {}; }

std::unique_ptr<Window> createWindow(const WindowRequest& request, std::string& error) {
  auto window = std::make_unique<Win32Window>();
  if (!window->create(request, error)) return nullptr;
  return window;
}

}  // namespace platform
