// The progress line of long tasks: written at once, then at most every
// quarter second, padded over a longer line before it, cleared to blanks,
// and never written where it is not shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "port/progress_line.h"

namespace {

using namespace std::chrono_literals;

class ProgressLineTest : public testing::Test {
protected:
  std::FILE* file = std::tmpfile();
  ProgressLine::Clock::time_point time{};

  ProgressLine::Clock::time_point now() const { return time; }

  std::string written() {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
    return out;
  }

  void TearDown() override { std::fclose(file); }
};

TEST_F(ProgressLineTest, RewritesTheLineAFewTimesASecondThenClearsIt) {
  ASSERT_NE(file, nullptr);
  {
    ProgressLine line(file, true, [this] { return now(); });
    line.update(0, 1200);
    time += 100ms;
    line.update(5, 1200);  // too soon
    time += 150ms;
    line.update(1000, 1200);
    time += 249ms;
    line.update(1100, 1200);  // too soon
    line.clear();
    line.update(1199, 1200);  // after a clear: at once
  }  // cleared when it goes
  const std::string blank35(35, ' ');
  EXPECT_EQ(written(), "\rrecompiling: 0 of 1200 functions"
                       "\rrecompiling: 1000 of 1200 functions"
                       "\r" + blank35 + "\r"
                       "\rrecompiling: 1199 of 1200 functions"
                       "\r" + blank35 + "\r");
}

TEST_F(ProgressLineTest, AShorterLinePadsOverTheLongerOne) {
  ProgressLine line(file, true, [this] { return now(); });
  line.update(100, 100);
  time += 1s;
  line.update(2, 100);
  EXPECT_EQ(written(), "\rrecompiling: 100 of 100 functions\rrecompiling: 2 of 100 functions  ");
}

TEST_F(ProgressLineTest, NothingIsWrittenWhereTheLineIsNotShown) {
  {
    ProgressLine line(file, false, [this] { return now(); });
    line.update(0, 10);
    time += 1s;
    line.update(9, 10);
    line.clear();
  }
  EXPECT_EQ(written(), "");
}

}  // namespace
