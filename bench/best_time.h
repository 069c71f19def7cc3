#pragma once
// The best of several timed rounds, for the benchmarks that let variants
// take turns within each round (so that a busy machine slows them alike).
#include <algorithm>
#include <chrono>

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct BestTime {
  double best = 1e30;  // seconds

  template <typename Body>
  void time(Body body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, secondsSince(start));
  }
};
