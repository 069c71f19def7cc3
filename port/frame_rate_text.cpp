/*
 * Turns a stream of presented frames into two rates: frames per wall-clock second, and frames per
 * second of the busiest followed thread's busy time. Both are recomputed once at least half a
 * second has passed. fpsText keeps one counter for the process, built on its first call, and
 * formats the result as real/potential.
 */
#include "port/frame_rate_text.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/format.h"
#include "port/settings.h"
#include "port/stats_provider.h"

namespace {

constexpr double kNsPerSecond = 1e9;
constexpr double kRecomputeSeconds = 0.5;
constexpr double kMaxRate = 9999;  // the counter has room for four digits
constexpr double kLargestRate = 1e9;  // keeps the conversion to int defined on any clock

}  // namespace

FrameRateCounter::FrameRateCounter(Clock clock, Stats stats) : clock_(std::move(clock)), stats_(std::move(stats)) {}

std::string FrameRateCounter::countFrame(bool show) {
  const s64 now = clock_();
  if (!started_) {
    started_ = true;
    lastUpdate_ = now;
  }
  ++frames_;
  const double elapsed = static_cast<double>(now - lastUpdate_) / kNsPerSecond;
  if (elapsed >= kRecomputeSeconds) {
    const std::vector<double> values = stats_();
    // The most seconds any followed thread was busy in the interval.
    double busiest = 0;
    // previous_ starts empty, so the first recompute finds no busy time and the potential falls
    // back to the real rate.
    for (size_t i = 0; i < std::min(values.size(), previous_.size()); ++i) {
      busiest = std::max(busiest, values[i] - previous_[i]);
    }
    // Rounded to the nearest whole rate: 31 frames over 0.5 s gives 62, and with the busiest
    // thread busy for 0.2 s of them, 31 / 0.2 gives 155.
    realRate_ = static_cast<int>(std::min(frames_ / elapsed, kLargestRate) + 0.5);
    potentialRate_ = busiest > 0 ? static_cast<int>(std::min(kMaxRate, frames_ / busiest) + 0.5) : realRate_;
    previous_ = values;
    frames_ = 0;
    lastUpdate_ = now;
  }
  if (!show) return {};
  const int shown = std::min(realRate_, static_cast<int>(kMaxRate));
  return text::format("{}/{}", shown, std::max(potentialRate_, shown));
}

std::string fpsText() {
  static FrameRateCounter counter(
      [] {
        return static_cast<s64>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
      },
      readStatsProvider);
  return counter.countFrame(settings().showFps);
}
