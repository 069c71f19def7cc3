#pragma once
// The frame-rate counter: the real frame rate and the rate the busiest
// thread would allow, as "60/143". Each presenter asks for the text once per
// presented frame and draws it with the 3 x 5 glyphs below.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"

// 3 x 5 glyphs of the counter's characters, "0" to "9" then "/": bit
// 14 - 3 * row - column is set where the cell at that row (0 at the top) and
// column (0 at the left) is lit.
inline constexpr std::array<u16, 11> fpsDigitGlyphs = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF, 0x12A4,
};
inline constexpr int kFpsGlyphColumns = 3;
inline constexpr int kFpsGlyphRows = 5;

// The glyph of one character of the text; 0 (blank) for any other character.
u16 fpsGlyph(char c);

// Counts presented frames and recomputes both rates at most every half second.
class FrameRateCounter {
public:
  using Clock = std::function<s64()>;                  // a steady clock, nanoseconds
  using Stats = std::function<std::vector<double>()>;  // busy seconds per followed thread

  FrameRateCounter(Clock clock, Stats stats);

  // Counts one presented frame and returns the text, or "" when `show` is
  // off (the counting goes on, so turning it on shows current rates at once).
  std::string countFrame(bool show);

private:
  Clock clock_;
  Stats stats_;
  bool started_ = false;
  s64 lastUpdate_ = 0;
  int frames_ = 0;
  int realRate_ = 0;
  int potentialRate_ = 0;
  std::vector<double> previous_;
};

// The process's counter over the steady clock, the statistics provider and
// Settings::showFps. One presenter calls it, from one thread.
std::string fpsText();
