/*
 * Rewrites one progress line in place after a carriage return, at most once per kEvery by the
 * clock passed in, and blanks it by writing spaces over its whole width.
 */
#include "port/progress_line.h"

#include <string>
#include <utility>

#include "common/format.h"

ProgressLine::ProgressLine(std::FILE* out, bool onTerminal, std::function<Clock::time_point()> clock)
    : stream(out), shown(onTerminal), now(std::move(clock)) {}

void ProgressLine::update(size_t done, size_t total) {
  if (!shown) return;
  const Clock::time_point t = now();
  // The first write after construction or clear goes out at once.
  if (written && t - last < kEvery) return;
  last = t;
  const std::string line = text::format("recompiling: {} of {} functions", done, total);
  // A shorter line than the one before is padded over its remains.
  const size_t padding = width > line.size() ? width - line.size() : 0;
  std::fprintf(stream, "\r%s%s", line.c_str(), std::string(padding, ' ').c_str());
  std::fflush(stream);
  // Width only grows until clear, so each later line covers the widest one written.
  width = line.size() + padding;
  written = true;
}

void ProgressLine::clear() {
  if (!written) return;
  std::fprintf(stream, "\r%s\r", std::string(width, ' ').c_str());
  std::fflush(stream);
  written = false;
  width = 0;
}
