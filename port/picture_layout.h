#pragma once
// Where a picture goes in the game window: letterboxed to 4:3 or 16:9 and
// centred, black bars around it, and the frame-rate counter in the top right
// corner as a black box of 3 x 5 glyph cells. Also the framed window's place
// for a wanted client size on its monitor.
#include <string_view>
#include <vector>

#include "platform/window.h"

// The counter's cells: red 255, green 230, blue 64 (R in bits 0-7).
inline constexpr u32 kCounterColour = 255u | 230u << 8 | 64u << 16;

struct PictureLayout {
  platform::Rect picture;               // empty: nothing is drawn
  std::vector<platform::Rect> bars;     // around the picture
  std::vector<platform::Rect> boxes;    // the counter's box, over the picture
  std::vector<platform::Rect> lit;      // the counter's lit cells
  int cell = 0;                         // side of a counter cell; 0 without a counter
};

// The layout in a client area of clientWidth x clientHeight, every rectangle
// clipped to it; a counter text "" draws no counter. A client area without
// pixels (minimised) draws nothing.
PictureLayout layoutPicture(int clientWidth, int clientHeight, bool wide, std::string_view counterText);

// The outer rectangle of a framed window whose client area is width x height,
// shrunk to the same ratio when it does not fit the work area (never enlarged)
// and centred in it; `frame` is what the frame adds to a client area.
platform::Rect fitClientSize(const platform::Rect& workArea, platform::Size frame, int width, int height);
