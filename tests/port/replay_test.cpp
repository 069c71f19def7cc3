// Reading a recording back: the lines a replay takes and those it skips.
#include "port/replay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Each case parses one line on its own, and taken means exactly one record comes out. Frame counts
// are decimal, while the pad fields are hexadecimal. For example, "7 1ffff 1ff 2ff 3ff 4ff" gives
// frame 7, buttons 0x1FFFF cut to 0xFFFF, and 0x1FF cut to 0xFF. A field needing more than 32
// bits, or a frame needing more than 64, drops the whole line.
TEST(Replay, InputLines) {
  // Refused cases give only the line and false; the remaining fields are value-initialised and
  // never read.
  struct Case {
    const char* line;
    bool taken;
    u64 frame;
    u16 buttons;
    u8 lx, ly, rx, ry;
    float yaw, pitch;
  };
  // The camera deltas are kept only when both floats read and fit a float; otherwise both stay 0.
  const Case cases[] = {
      {"1200 4010 80 80 80 80", true, 1200, 0x4010, 0x80, 0x80, 0x80, 0x80, 0, 0},
      {"7 0 0 ff 12 ab 0.25 -1.5", true, 7, 0, 0, 0xFF, 0x12, 0xAB, 0.25f, -1.5f},
      {"7 1 2 3 4 5 0.25", true, 7, 1, 2, 3, 4, 5, 0, 0},     // one float: no camera
      {"7 1 2 3 4 5 x 1", true, 7, 1, 2, 3, 4, 5, 0, 0},
      {"7 1 2 3 4 5 1e60 1", true, 7, 1, 2, 3, 4, 5, 0, 0},   // beyond float: no camera
      {"7 1 2 3 4", false},                                   // four numbers after the frame
      {"7 1ffff 1ff 2ff 3ff 4ff", true, 7, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},  // low bits kept
      {"7 100000000 0 0 0 0", false},                         // beyond 32 bits
      {"18446744073709551616 0 0 0 0 0", false},              // frame beyond 64 bits
      {"18446744073709551615 0 0 0 0 0", true, ~u64{0}, 0, 0, 0, 0, 0, 0, 0},
      {"  3\t0 80 80 80 80", true, 3, 0, 0x80, 0x80, 0x80, 0x80, 0, 0},
      {"-3 0 80 80 80 80", false},
      {"", false},
      {"# comment", false},
      {"clock", false},
      {"Sprint", false},
  };
  // A refused line must yield no record at all, so the field checks below run only for taken
  // lines.
  for (const Case& c : cases) {
    const Replay replay = parseReplay(c.line);
    ASSERT_EQ(replay.records.size(), c.taken ? 1u : 0u) << c.line;
    if (!c.taken) continue;
    const ReplayRecord& r = replay.records[0];
    EXPECT_EQ(r.frame, c.frame) << c.line;
    EXPECT_EQ(r.input.pad.buttons, c.buttons) << c.line;
    EXPECT_EQ(r.input.pad.leftX, c.lx) << c.line;
    EXPECT_EQ(r.input.pad.leftY, c.ly) << c.line;
    EXPECT_EQ(r.input.pad.rightX, c.rx) << c.line;
    EXPECT_EQ(r.input.pad.rightY, c.ry) << c.line;
    EXPECT_EQ(r.input.yawDelta, c.yaw) << c.line;
    EXPECT_EQ(r.input.pitchDelta, c.pitch) << c.line;
  }
}

// Pressures are indexed by position in kPressureButtons. Each listed button held in the buttons
// word reads full pressure 255, and every other one reads 0.
TEST(Replay, PressuresFollowTheButtons) {
  const Replay replay = parseReplay("1 4020 80 80 80 80");
  ASSERT_EQ(replay.records.size(), 1u);
  const PadState& pad = replay.records[0].input.pad;
  // The check walks the pressure list rather than the button bits, so a button outside the list is
  // not checked here.
  for (size_t i = 0; i < PadState::kPressureButtons.size(); ++i) {
    const u16 button = PadState::kPressureButtons[i];
    EXPECT_EQ(pad.pressures[i], button == PadState::kCross || button == PadState::kRight ? 255 : 0) << i;
  }
}

// A clock line with no readable number still sets the clock, to 0, whereas no clock line leaves it
// empty. The switch words count only when a line is exactly the word after a single CR or LF is
// stripped.
TEST(Replay, ClockSwitchesAndLineEnds) {
  struct Case {
    const char* text;
    std::optional<s64> clock;
    bool attackTurn, sprint;
    size_t records;
  };
  // The "clock \n" and "clock x\n" rows show that the value 0 there comes from the failed read,
  // not from the text.
  const Case cases[] = {
      {"clock 1767225600\nattack-turn\nsprint\n1 0 80 80 80 80\n", 1767225600, true, true, 1},
      {"clock 1767225600\r\nattack-turn\r\n1 0 80 80 80 80\r\n2 0 80 80 80 80 0.5 0.5\r\n", 1767225600, true, false, 2},
      {"clock -5\n", -5, false, false, 0},
      {"clock \n", 0, false, false, 0},                     // no number
      {"clock x\n", 0, false, false, 0},
      {"clock 99999999999999999999\n", 0, false, false, 0},  // beyond 64 bits
      {"attack-turn \nsprint\r\r\n", std::nullopt, false, false, 0},  // not exactly the words
      {"1 0 80 80 80 80", std::nullopt, false, false, 1},     // no final line end
      {"", std::nullopt, false, false, 0},
  };
  for (const Case& c : cases) {
    const Replay replay = parseReplay(c.text);
    EXPECT_EQ(replay.clock, c.clock) << c.text;
    EXPECT_EQ(replay.attackTurn, c.attackTurn) << c.text;
    EXPECT_EQ(replay.sprint, c.sprint) << c.text;
    EXPECT_EQ(replay.records.size(), c.records) << c.text;
  }
  // The CR must be cut before the float is read, or the last delta would fail to parse and the
  // camera would be zeroed.
  const Replay crlf = parseReplay("5 0 80 80 80 80 0.5 -0.25\r\n");
  ASSERT_EQ(crlf.records.size(), 1u);
  EXPECT_EQ(crlf.records[0].input.pitchDelta, -0.25f) << "the CR is not part of the number";
}

// Records keep file order, not frame order: 10, 5, 20 stay as read.
TEST(Replay, RecordsStayInFileOrder) {
  const Replay replay = parseReplay("10 1 80 80 80 80\n5 2 80 80 80 80\n20 4 80 80 80 80\n");
  ASSERT_EQ(replay.records.size(), 3u);
  EXPECT_EQ(replay.records[0].frame, 10u);
  EXPECT_EQ(replay.records[1].frame, 5u);
  EXPECT_EQ(replay.records[2].frame, 20u);
}

// The float text accepts nan, inf and their signs. Here "-nan" keeps its sign bit, and 1e-45
// rounds to the bit pattern 1.
TEST(Replay, NanAndInfinityReadBack) {
  const Replay replay = parseReplay("1 0 80 80 80 80 nan -inf\n2 0 80 80 80 80 -nan 1e-45\n");
  ASSERT_EQ(replay.records.size(), 2u);
  EXPECT_TRUE(std::isnan(replay.records[0].input.yawDelta));
  EXPECT_EQ(replay.records[0].input.pitchDelta, -INFINITY);
  EXPECT_TRUE(std::isnan(replay.records[1].input.yawDelta));
  EXPECT_TRUE(std::signbit(replay.records[1].input.yawDelta));
  EXPECT_EQ(std::bit_cast<u32>(replay.records[1].input.pitchDelta), 1u) << "the smallest denormal";
}

// A missing file reports the system's error text after the path. A folder is refused with its own
// message rather than read as empty.
TEST(Replay, AFileThatCannotBeReadIsAnError) {
  TempDir dir;
  Replay replay;
  std::string error;
  EXPECT_FALSE(readReplay(dir / "missing.txt", replay, error));
  EXPECT_EQ(error, "cannot read the replay " + (dir / "missing.txt").string() + ": No such file or directory");
  EXPECT_FALSE(readReplay(dir.path(), replay, error));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

  dir.write("r.txt", "clock 3\n1 0 80 80 80 80\n");
  ASSERT_TRUE(readReplay(dir / "r.txt", replay, error)) << error;
  EXPECT_EQ(replay.clock, 3);
  EXPECT_EQ(replay.records.size(), 1u);
}

// The file is read in pieces: lines cut at a piece's end, a line longer than
// a piece and a last line without its end read as the same text does whole.
TEST(Replay, AFileReadsAsItsTextDoes) {
  // The text holds 9000 records, where record e has yaw e + 0.5. It also has a 200000-character
  // line that is skipped, and a final record with no line end, giving 9001 in all.
  std::string text = "clock 77\r\nsprint\r\n";
  for (int e = 1; e <= 9000; ++e) text += std::to_string(e) + " 4010 80 7f 80 80 " + std::to_string(e) + ".5 -0.25\r\n";
  text += std::string(200000, 'x') + "\n";
  text += "9001 1 2 3 4 5 0.125 8";
  TempDir dir;
  dir.write("long.txt", text);
  Replay read;
  std::string error;
  ASSERT_TRUE(readReplay(dir / "long.txt", read, error)) << error;
  const Replay whole = parseReplay(text);
  // The whole-text parse is the reference, so piecewise reading must match it record for record.
  ASSERT_EQ(read.records.size(), 9001u);
  ASSERT_EQ(whole.records.size(), read.records.size());
  for (size_t i = 0; i < whole.records.size(); ++i) {
    EXPECT_EQ(read.records[i].frame, whole.records[i].frame);
    // The whole PadState is compared byte for byte, pressures included.
    EXPECT_EQ(std::memcmp(&read.records[i].input.pad, &whole.records[i].input.pad, sizeof(PadState)), 0) << i;
    EXPECT_EQ(read.records[i].input.yawDelta, whole.records[i].input.yawDelta) << i;
    EXPECT_EQ(read.records[i].input.pitchDelta, whole.records[i].input.pitchDelta) << i;
  }
  EXPECT_EQ(read.records.back().input.yawDelta, 0.125f);
  // Index 4999 is record e = 5000, so its yaw is 5000.5.
  EXPECT_EQ(read.records[4999].input.yawDelta, 5000.5f);
  EXPECT_EQ(read.clock, 77);
  EXPECT_TRUE(read.sprint);
}

}  // namespace
