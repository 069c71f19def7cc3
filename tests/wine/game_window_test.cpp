// The Win32 game window under Wine: the events its messages become, full
// screen and back, and the picture GDI draws, read back from the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window.h"

using platform::Rect;
using platform::WindowEvent;
using platform::WindowEventKind;

namespace {

// Creates and shows a window whose client area is width x height. The outer rectangle is the
// client size plus frameSize(), placed at the work area's top-left corner, so with a 16 x 39 frame
// a 320 x 240 client gets a 336 x 279 outer rectangle. On failure the error is recorded as a
// non-fatal failure and null comes back, which callers then stop on with ASSERT_NE.
std::unique_ptr<platform::Window> shownWindow(int width, int height) {
  std::string error;
  auto window = platform::createWindow({.title = "velmire test", .client = {width, height}, .iconPath = "missing.ico"},
                                       error);
  EXPECT_NE(window, nullptr) << error;
  if (window == nullptr) return nullptr;
  const Rect work = window->workArea();
  const platform::Size frame = window->frameSize();
  window->place({work.left, work.top, work.left + frame.width + width, work.top + frame.height + height});
  window->show();
  return window;
}

// Looks the window up by its class name, so it finds the one window each test has made, or null if
// there is none.
HWND findWindow() { return FindWindowW(L"velmire", nullptr); }

// Every event waiting, in order.
std::vector<WindowEvent> drain(platform::Window& w) {
  std::vector<WindowEvent> events;
  // One event is reused for every nextEvent call; push_back stores a copy, so earlier entries are
  // not overwritten.
  WindowEvent e;
  while (w.nextEvent(e)) events.push_back(e);
  return events;
}

// Keeps the events of one kind in their original order, so tests can index the n-th key or button.
std::vector<WindowEvent> only(const std::vector<WindowEvent>& events, WindowEventKind kind) {
  std::vector<WindowEvent> out;
  for (const WindowEvent& e : events) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

// The client area's pixels as GDI holds them: R in bits 0-7.
std::vector<u32> clientPixels(HWND hwnd, int width, int height) {
  HDC dc = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(dc);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so row 0 is the client area's top row and pixel (x,
  // y) sits at index y * width + x.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits each pixel is one u32 with blue in bits 0-7, green in bits 8-15 and red in bits
  // 16-23.
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Copies what the window's client area shows at this moment into the DIB's memory, which `bits`
  // points at.
  BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  std::vector<u32> pixels(size_t(width) * size_t(height));
  const u32* bgr = static_cast<const u32*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const u32 p = bgr[i];
    // Swaps bytes 0 and 2 and drops the top byte: a DIB pixel 0xFF112233 (red 0x11, blue 0x33)
    // becomes 0x00332211.
    pixels[i] = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
  }
  // The original bitmap goes back into the memory DC before the DIB is deleted, and only then are
  // the DCs released.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(hwnd, dc);
  return pixels;
}

}  // namespace

TEST(Win32GameWindow, MessagesBecomePortableEvents) {
  auto window = shownWindow(320, 240);
  ASSERT_NE(window, nullptr);
  // Drops the events that creating and showing the window produced, so the counts below cover only
  // the messages sent here.
  drain(*window);
  const HWND hwnd = findWindow();
  ASSERT_NE(hwnd, nullptr);
  // Bit 30 of a key message's lParam is the key's previous state; when it is set, the key-down is
  // a repeat.
  constexpr LPARAM kRepeat = 1 << 30;
  SendMessageW(hwnd, WM_KEYDOWN, 'W', 0);
  SendMessageW(hwnd, WM_KEYDOWN, 'W', kRepeat);
  SendMessageW(hwnd, WM_SYSKEYDOWN, VK_RETURN, 0);
  SendMessageW(hwnd, WM_KEYUP, 'W', 0);
  SendMessageW(hwnd, WM_RBUTTONDOWN, 0, 0);
  SendMessageW(hwnd, WM_RBUTTONUP, 0, 0);
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  // SendMessageW runs the window procedure before it returns, so every event is already queued
  // when drain reads it.
  const std::vector<WindowEvent> events = drain(*window);
  const auto keys = only(events, WindowEventKind::kKeyDown);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys[0].key == 'W' && !keys[0].repeat && !keys[0].system);
  EXPECT_TRUE(keys[1].key == 'W' && keys[1].repeat);
  EXPECT_TRUE(keys[2].key == VK_RETURN && keys[2].system);
  ASSERT_EQ(only(events, WindowEventKind::kKeyUp).size(), 1u);
  const auto buttons = only(events, WindowEventKind::kMouseButton);
  ASSERT_EQ(buttons.size(), 2u);
  // The right button's events carry key 2, with the press first and the release second.
  EXPECT_TRUE(buttons[0].key == 2 && buttons[0].down && buttons[1].key == 2 && !buttons[1].down);
  EXPECT_EQ(only(events, WindowEventKind::kSizeMoveEnded).size(), 1u);

  // Alt+F4 is a key like any other: the window stays.
  SendMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 0);
  EXPECT_EQ(only(drain(*window), WindowEventKind::kKeyDown).size(), 1u);
  EXPECT_TRUE(IsWindow(hwnd));
  // The close box asks; the window goes only when destroyed.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(only(drain(*window), WindowEventKind::kCloseRequested).size(), 1u);
  EXPECT_TRUE(IsWindow(hwnd));
  window->destroy();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Win32GameWindow, FullScreenCoversTheMonitorAndComesBack) {
  auto window = shownWindow(320, 240);
  ASSERT_NE(window, nullptr);
  const Rect framed = window->outerRect();
  EXPECT_EQ(window->clientSize(), (platform::Size{320, 240}));
  EXPECT_FALSE(window->fullScreen());
  ASSERT_TRUE(window->enterFullScreen());
  EXPECT_TRUE(window->fullScreen());
  EXPECT_EQ(window->outerRect(), window->monitorRect());
  window->leaveFullScreen({framed, false});
  EXPECT_FALSE(window->fullScreen());
  // Leaving restores the framed rectangle saved before entering, and with it the 320 x 240 client.
  EXPECT_EQ(window->outerRect(), framed);
  EXPECT_EQ(window->clientSize(), (platform::Size{320, 240}));
}

TEST(Win32GameWindow, DrawsBarsCellsAndThePicture) {
  constexpr int kWidth = 400, kHeight = 240;
  auto window = shownWindow(kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  drain(*window);
  const HWND hwnd = findWindow();
  // A 5 x 3 picture, 4:3 in 400 x 240: 320 x 240 at x 40.
  std::vector<u32> picture(15);
  // All 15 colours differ: red is i * 0x10, green i * 0x08 and blue 0xF0 - i * 0x10, so i = 6
  // gives 0x903060.
  for (u32 i = 0; i < 15; ++i) picture[i] = (i * 0x10) | (i * 0x0800) | ((0xF0 - i * 0x10) << 16);
  const Rect place{40, 0, 360, 240};
  const std::vector<Rect> bars{{0, 0, 40, 240}, {360, 0, 400, 240}};
  const std::vector<Rect> boxes{{300, 4, 390, 30}};
  const std::vector<Rect> lit{{304, 8, 310, 14}, {380, 20, 386, 26}};
  // Same byte order as clientPixels: red 255 in the low byte, then green 230, then blue 64.
  constexpr u32 kLit = 255 | 230 << 8 | 64 << 16;
  // Drawn a few times: the first may come before the window is on the screen.
  std::vector<u32> shown;
  // Twenty tries with 50 ms pauses keep the wait near one second; the window's events are drained
  // between tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    window->present({.pixels = picture, .width = 5, .height = 3, .picture = place, .bars = bars, .boxes = boxes, .lit = lit,
                     .litColour = kLit});
    GdiFlush();
    shown = clientPixels(hwnd, kWidth, kHeight);
    if (shown[size_t(120) * kWidth + 100] == picture[5 + 1]) break;
    Sleep(50);
    drain(*window);
  }
  auto at = [&](int x, int y) { return shown[size_t(y) * kWidth + size_t(x)]; };
  // Bars and the box exact, the cells over them.
  for (int y = 0; y < kHeight; ++y) {
    // The outer and inner columns of both bars must be black on every row.
    for (int x : {0, 39, 360, 399}) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
  }
  // The box's top-left pixel and its last pixel inside, (389, 29), because its right and bottom
  // are exclusive.
  EXPECT_EQ(at(300, 4), 0u);
  EXPECT_EQ(at(389, 29), 0u);
  for (const Rect& r : lit) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) EXPECT_EQ(at(x, y), kLit) << x << "," << y;
    }
  }
  // GDI samples its own way: each source pixel's block is checked at its centre.
  for (int sy = 0; sy < 3; ++sy) {
    for (int sx = 0; sx < 5; ++sx) {
      // Each block is 320 / 5 = 64 pixels wide, so its centre is x = 40 + 32 * (2 * sx + 1): 72
      // for sx = 0 and 328 for sx = 4. Rows are 80 pixels high, with centres at y = 40, 120 and
      // 200.
      const int x = place.left + (2 * sx + 1) * place.width() / 10;
      const int y = place.top + (2 * sy + 1) * place.height() / 6;
      if (x >= 300 && y < 30) continue;  // under the box
      EXPECT_EQ(at(x, y), picture[size_t(sy * 5 + sx)]) << sx << "," << sy;
    }
  }
}
