// The frame-rate counter over a clock and a statistics provider the test
// moves by hand, and its glyphs drawn as text.
#include "port/frame_rate_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/stats_provider.h"

namespace {

constexpr s64 kMs = 1'000'000;  // the clock counts nanoseconds

struct FakeTime {
  s64 now = 123 * kMs;  // any start
  std::vector<double> busy;
  bool provider = true;

  FrameRateCounter counter() {
    return FrameRateCounter([this] { return now; },
                            [this] { return provider ? busy : std::vector<double>(); });
  }
};

// Presents `frames` frames evenly over `ms` milliseconds, the last one at
// the end; returns the last text.
std::string present(FrameRateCounter& counter, FakeTime& time, int frames, s64 ms, bool show = true) {
  const s64 start = time.now;
  std::string text;
  for (int i = 1; i <= frames; ++i) {
    time.now = start + ms * kMs * i / frames;
    text = counter.countFrame(show);
  }
  return text;
}

TEST(FrameRateText, ZeroUntilHalfASecondHasPassed) {
  FakeTime time;
  FrameRateCounter counter = time.counter();
  EXPECT_EQ(counter.countFrame(true), "0/0");
  EXPECT_EQ(present(counter, time, 29, 499), "0/0");
  EXPECT_EQ(present(counter, time, 1, 1), "62/62") << "31 frames, the last 0.5 s after the first";
}

TEST(FrameRateText, PotentialRateFromTheBusiestThread) {
  FakeTime time;
  time.busy = {1.0, 2.0, 3.0, 0.0};
  FrameRateCounter counter = time.counter();
  counter.countFrame(true);
  // The first interval only takes the provider's values to compare against.
  EXPECT_EQ(present(counter, time, 29, 500), "60/60");
  // 30 frames in 0.5 s; the second thread grew most, by 0.21 s:
  // 30 / 0.21 = 142.86 rounds to 143.
  time.busy = {1.1, 2.21, 3.05, 0.0};
  EXPECT_EQ(present(counter, time, 30, 500), "60/143");
}

TEST(FrameRateText, NothingToCompareGivesTheRealRateTwice) {
  struct Case {
    const char* name;
    bool provider;
    std::vector<double> before, after;
  };
  const Case cases[] = {
      {"no provider", false, {}, {}},
      {"values that did not grow", true, {1.0, 2.0}, {1.0, 2.0}},
      {"values that fell", true, {1.0, 2.0}, {0.5, 1.0}},
      {"a provider that lost its values", true, {1.0, 2.0}, {}},
  };
  for (const Case& c : cases) {
    FakeTime time;
    time.provider = c.provider;
    time.busy = c.before;
    FrameRateCounter counter = time.counter();
    counter.countFrame(true);
    present(counter, time, 30, 500);
    time.busy = c.after;
    EXPECT_EQ(present(counter, time, 25, 500), "50/50") << c.name;
  }
}

TEST(FrameRateText, RatesAreCappedAtFourDigits) {
  FakeTime time;
  time.busy = {0.0};
  FrameRateCounter counter = time.counter();
  counter.countFrame(true);
  present(counter, time, 10, 500);
  // 20,000 frames in 0.5 s is 40,000 fps; the thread was busy 1 ms of it,
  // which would allow 20,000,000.
  time.busy = {0.001};
  EXPECT_EQ(present(counter, time, 20'000, 500), "9999/9999");
  // 30 frames in 0.5 s with 1 ms busy would allow 30,000.
  time.busy = {0.002};
  EXPECT_EQ(present(counter, time, 30, 500), "60/9999");
}

TEST(FrameRateText, HiddenCounterKeepsCounting) {
  FakeTime time;
  time.busy = {0.0};
  FrameRateCounter counter = time.counter();
  EXPECT_EQ(counter.countFrame(false), "");
  EXPECT_EQ(present(counter, time, 30, 500, false), "");
  time.busy = {0.25};
  EXPECT_EQ(present(counter, time, 25, 500, false), "");
  // Shown again: the rates of the last interval at once (25 / 0.25 = 100).
  EXPECT_EQ(counter.countFrame(true), "50/100");
}

TEST(FrameRateText, ProcessProviderIsAskedUnderItsLock) {
  setStatsProvider([] { return std::vector<double>{1.5, 2.5}; });
  EXPECT_EQ(readStatsProvider(), (std::vector<double>{1.5, 2.5}));
  setStatsProvider({});
  EXPECT_TRUE(readStatsProvider().empty());
}

// Each character as 5 rows of 3 cells, drawn by hand from the digit shapes.
TEST(FrameRateText, GlyphsDrawTheCharacters) {
  const std::vector<std::pair<char, std::vector<std::string>>> art = {
      {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
      {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
      {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
      {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", "..#", "..#"}},
      {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
      {'/', {"..#", "..#", ".#.", "#..", "#.."}}, {' ', {"...", "...", "...", "...", "..."}},
      {'x', {"...", "...", "...", "...", "..."}},
  };
  for (const auto& [c, rows] : art) {
    const u16 glyph = fpsGlyph(c);
    std::vector<std::string> drawn;
    for (int row = 0; row < kFpsGlyphRows; ++row) {
      std::string line;
      for (int column = 0; column < kFpsGlyphColumns; ++column) {
        line += (glyph >> (14 - kFpsGlyphColumns * row - column)) & 1 ? '#' : '.';
      }
      drawn.push_back(line);
    }
    EXPECT_EQ(drawn, rows) << "character '" << c << "'";
  }
}

}  // namespace
