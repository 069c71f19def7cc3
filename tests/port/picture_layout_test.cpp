// Where the picture, its bars and the frame-rate counter go in the client
// area, and the framed window's place for a wanted client size.
#include "port/picture_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::Rect;

TEST(PictureLayout, LetterboxesToTheRatio) {
  struct Case {
    int cw, ch;
    bool wide;
    Rect picture;
    std::vector<Rect> bars;
  };
  const Case cases[] = {
      // 1280 x 3 > 720 x 4: bars left and right.
      {1280, 720, false, {160, 0, 1120, 720}, {{0, 0, 160, 720}, {1120, 0, 1280, 720}}},
      // 1280 x 9 = 720 x 16: the picture fills the client area.
      {1280, 720, true, {0, 0, 1280, 720}, {}},
      // Taller than 4:3: bars above and below.
      {640, 600, false, {0, 60, 640, 540}, {{0, 0, 640, 60}, {0, 540, 640, 600}}},
      // Odd leftovers: the extra pixel goes to the bar after the picture.
      {801, 600, false, {0, 0, 800, 600}, {{800, 0, 801, 600}}},
      {1, 1, false, {0, 0, 1, 0}, {{0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    const PictureLayout layout = layoutPicture(c.cw, c.ch, c.wide, "");
    EXPECT_EQ(layout.picture, c.picture) << c.cw << "x" << c.ch;
    EXPECT_EQ(layout.bars, c.bars) << c.cw << "x" << c.ch;
    EXPECT_TRUE(layout.boxes.empty());
    EXPECT_TRUE(layout.lit.empty());
  }
}

TEST(PictureLayout, CounterCellsGrowWithTheClientHeight) {
  struct Case {
    int ch, cell;
  };
  for (const Case c : {Case{360, 2}, Case{539, 2}, Case{540, 3}, Case{900, 5}, Case{100, 2}}) {
    EXPECT_EQ(layoutPicture(1600, c.ch, false, "60/60").cell, c.cell) << c.ch;
  }
}

TEST(PictureLayout, CounterBoxLiesOneCellFromTheTopAndRight) {
  const PictureLayout layout = layoutPicture(1280, 720, false, "60/143");
  const int s = 4;  // 720 / 180
  ASSERT_EQ(layout.cell, s);
  // The box over the picture: 25 x 7 cells.
  ASSERT_EQ(layout.bars.size(), 2u);
  ASSERT_EQ(layout.boxes.size(), 1u);
  const Rect box = layout.boxes.front();
  EXPECT_EQ(box, (Rect{1280 - 26 * s, s, 1280 - s, 8 * s}));
  EXPECT_EQ(box.width(), 25 * s);
  EXPECT_EQ(box.height(), 7 * s);
  // Every lit cell inside the box, s x s; "6" lights 12 cells, "0" 12, "/" 5,
  // "1" 8, "4" 9, "3" 11.
  EXPECT_EQ(layout.lit.size(), 12u + 12 + 5 + 8 + 9 + 11);
  for (const Rect& r : layout.lit) {
    EXPECT_EQ(r.width(), s);
    EXPECT_EQ(r.height(), s);
    EXPECT_TRUE(r.left >= box.left + s && r.right <= box.right - s && r.top >= box.top + s && r.bottom <= box.bottom - s);
  }
  // The top left cell of "6" (glyph 0x79EF, bit 14 set) inside the box's one-cell margin.
  EXPECT_EQ(layout.lit.front(), (Rect{box.left + s, 2 * s, box.left + 2 * s, 3 * s}));
}

TEST(PictureLayout, ACounterWiderThanTheClientIsClipped) {
  const PictureLayout layout = layoutPicture(30, 360, false, "9999/9999");
  for (const Rect& r : layout.boxes) EXPECT_TRUE(r.left >= 0 && r.right <= 30 && !r.empty());
  EXPECT_EQ(layout.boxes.size(), 1u);
  for (const Rect& r : layout.lit) EXPECT_TRUE(r.left >= 0 && r.right <= 30 && !r.empty());
  EXPECT_FALSE(layout.lit.empty());
}

TEST(PictureLayout, AMinimisedClientDrawsNothing) {
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 720}, std::pair{1280, 0}, std::pair{-5, 10}}) {
    const PictureLayout layout = layoutPicture(w, h, false, "60/60");
    EXPECT_TRUE(layout.picture.empty());
    EXPECT_TRUE(layout.bars.empty());
    EXPECT_TRUE(layout.boxes.empty());
    EXPECT_TRUE(layout.lit.empty());
  }
}

TEST(FitClientSize, KeepsWhatFitsAndShrinksWhatDoesNot) {
  struct Case {
    Rect work;
    platform::Size frame;
    int w, h;
    Rect expected;
  };
  const Case cases[] = {
      // Fits: kept and centred (frame 16 x 39).
      {{0, 0, 1920, 1040}, {16, 39}, 960, 720, {472, 140, 472 + 976, 140 + 759}},
      // Too tall: 1001 available rows, s = 1001 / 1440.
      {{0, 0, 1920, 1040}, {16, 39}, 1920, 1440, {0, 0, 0, 0}},
      // Too wide: 1904 columns available.
      {{0, 0, 1920, 1040}, {16, 39}, 3840, 720, {0, 0, 0, 0}},
      // No frame, and a work area that does not start at 0.
      {{100, 50, 1380, 770}, {0, 0}, 1280, 720, {100, 50, 1380, 770}},
      // Odd frame and odd leftovers: the divisions truncate.
      {{0, 0, 1001, 801}, {7, 3}, 640, 480, {177, 159, 177 + 647, 159 + 483}},
  };
  for (const Case& c : cases) {
    const Rect r = fitClientSize(c.work, c.frame, c.w, c.h);
    const int cw = r.width() - c.frame.width;
    const int ch = r.height() - c.frame.height;
    EXPECT_LE(cw, c.work.width() - c.frame.width);
    EXPECT_LE(ch, c.work.height() - c.frame.height);
    // Centred: the leftovers on each side differ by at most one pixel.
    EXPECT_LE(std::abs((r.left - c.work.left) - (c.work.right - r.right)), 1);
    EXPECT_LE(std::abs((r.top - c.work.top) - (c.work.bottom - r.bottom)), 1);
    if (c.expected.right != 0) {
      EXPECT_EQ(r, c.expected) << c.w << "x" << c.h;
    } else {
      // Shrunk to the same ratio: one side reaches what is available.
      const double s = std::min(double(c.work.height() - c.frame.height) / c.h, double(c.work.width() - c.frame.width) / c.w);
      EXPECT_EQ(cw, static_cast<int>(s * c.w)) << c.w << "x" << c.h;
      EXPECT_EQ(ch, static_cast<int>(s * c.h)) << c.w << "x" << c.h;
      EXPECT_TRUE(cw == c.work.width() - c.frame.width || ch == c.work.height() - c.frame.height);
    }
  }
}
