#pragma once
// A line of progress on standard error, rewritten in place a few times a
// second while a long task runs, and cleared before the task's own lines.
// It is written only to a terminal: in a file or a pipe it would only pile up.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>

class ProgressLine {
public:
  using Clock = std::chrono::steady_clock;
  // Time between two rewrites of the line.
  static constexpr Clock::duration kEvery = std::chrono::milliseconds(250);

  // Writes to `stream` when `shown` (a terminal); `now` reads the clock.
  ProgressLine(std::FILE* stream, bool shown, std::function<Clock::time_point()> now = Clock::now);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // "recompiling: {done} of {total} functions", when the line was last
  // written kEvery ago or more (the first call writes it).
  void update(size_t done, size_t total);
  // Blanks the line and puts the cursor back at its start; nothing when
  // no line is shown.
  void clear();

private:
  std::FILE* stream;
  bool shown;
  std::function<Clock::time_point()> now;
  Clock::time_point last{};
  bool written = false;
  size_t width = 0;  // characters of the line on screen
};
