#pragma once
// The frame-rate counter: the real frame rate and the rate the busiest
// thread would allow, as "60/143". Each presenter asks for the text once per
// presented frame and draws it with the 3 x 5 glyphs below.
#include <functional>
#include <string>
#include <vector>

#include "common/frame_rate_glyphs.h"
#include "common/types.h"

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
