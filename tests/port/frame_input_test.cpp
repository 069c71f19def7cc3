// The frame's input: the script, the replay and the live devices; the
// recording's lines; a recorded run replayed.
#include "port/frame_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/format.h"
#include "port/control_names.h"
#include "port/pad_input.h"
#include "port/settings.h"
#include "support/files.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace {

using testing_support::fileText;
using testing_support::TempDir;

// Parses script text as comma-separated "first-last:names" items, with names joined by '+'. A
// parse error fails the test.
std::vector<InputScriptItem> script(const char* text) {
  std::vector<InputScriptItem> items;
  std::string error;
  EXPECT_TRUE(parseInputScript(text, items, error)) << error;
  return items;
}

// frame(e) writes into live, which is kept between calls, so each frame starts from the previous
// frame's state as a real device would.
struct InputBench {
  GameHookState hooks;
  FrameInput input{hooks};
  InputState live;

  const InputState& frame(u64 e) {
    input.frame(e, live);
    return live;
  }
};

TEST(FrameInput, OverlappingScriptItemsSetBothButtons) {
  InputBench b;
  // parseInputScript accepts both "9-3", whose first frame is after its last, and the unknown name
  // "Cross", but neither ever presses anything.
  const auto items = script("0-100:up,50-60:down,9-3:cross,1-200:Cross");
  b.input.script = items;
  struct Case {
    u64 frame;
    u16 buttons;
  };
  for (const Case c : {Case{1, PadState::kUp}, Case{49, PadState::kUp}, Case{50, PadState::kUp | PadState::kDown},
                       Case{60, PadState::kUp | PadState::kDown}, Case{61, PadState::kUp}, Case{101, 0}, Case{5, PadState::kUp}}) {
    const PadState& pad = b.frame(c.frame).pad;
    EXPECT_EQ(pad.buttons, c.buttons) << "frame " << c.frame << ": 9-3 is never active, Cross is no name";
    for (size_t i = 0; i < PadState::kPressureButtons.size(); ++i) {
      // Each pressure button pressed by the script reads full pressure 255, and the rest read 0.
      EXPECT_EQ(pad.pressures[i], (c.buttons & PadState::kPressureButtons[i]) != 0 ? 255 : 0) << c.frame;
    }
  }
}

TEST(FrameInput, ScriptDirectionsMoveTheSticks) {
  InputBench b;
  const auto items = script("1-1:lup+ldown+rright,2-2:lleft+rdown");
  b.input.script = items;
  const PadState one = b.frame(1).pad;
  EXPECT_EQ(one.leftY, 0) << "up wins over down";
  EXPECT_EQ(one.leftX, 128);
  EXPECT_EQ(one.rightX, 255);
  // Stick values do not carry over from frame 1: at frame 2 leftY is back at the centre, 128.
  const PadState two = b.frame(2).pad;
  EXPECT_EQ(two.leftX, 0);
  EXPECT_EQ(two.rightY, 255);
  EXPECT_EQ(two.leftY, 128);
}

TEST(FrameInput, TheScriptWinsOverAReplay) {
  InputBench b;
  const auto items = script("1-5:start");
  b.input.script = items;
  // At frame 1 the script replaces the whole pad, so the replay's sticks of 0 give way to the
  // centre value 128.
  b.input.replay = parseReplay("1 4000 0 0 0 0\n").records;
  EXPECT_EQ(b.frame(1).pad.buttons, PadState::kStart);
  EXPECT_EQ(b.live.pad.leftX, 128);
}

TEST(FrameInput, ReplayRecordsApplyInFileOrderUpToTheFrame) {
  InputBench b;
  // Records are read in file order, not sorted. Frames 1 to 9 get nothing because the cursor stops
  // at the record for frame 10. At frame 10 both that record and the later one for frame 5 apply,
  // and the last applied wins with 2. Frame 20's record gives 4, and all three records are used.
  b.input.replay = parseReplay("10 1 80 80 80 80 0.5 0.25\n5 2 80 80 80 80\n20 4 80 80 80 80\n").records;
  struct Case {
    u64 frame;
    u16 buttons;
  };
  for (const Case c : {Case{1, 0}, Case{9, 0}, Case{10, 2}, Case{15, 2}, Case{19, 2}, Case{20, 4}, Case{100, 4}}) {
    EXPECT_EQ(b.frame(c.frame).pad.buttons, c.buttons) << "frame " << c.frame;
  }
  EXPECT_EQ(b.input.replayCursor, 3u);
}

TEST(FrameInput, TheCameraTurnGoesToTheHooksTotals) {
  InputBench b;
  // Each record's last two numbers are the yaw and pitch turn. The test checks how they add into
  // the hook's totals across frames.
  b.input.replay = parseReplay("1 0 80 80 80 80 0.5 -0.25\n2 0 80 80 80 80 1 1\n3 0 80 80 80 80 2 2\n"
                               "4 0 80 80 80 80 4 4\n").records;
  b.frame(1);
  EXPECT_EQ(b.live.yawDelta, 0.0f) << "the frame's deltas are used once";
  EXPECT_EQ(b.live.pitchDelta, 0.0f);
  EXPECT_EQ(b.hooks.mouseCamera.yaw, 0.5f);
  EXPECT_EQ(b.hooks.mouseCamera.pitch, -0.25f);
  b.frame(2);
  EXPECT_EQ(b.hooks.mouseCamera.yaw, 1.5f) << "added while the hook has not taken them";
  EXPECT_EQ(b.hooks.mouseCamera.frames, 2);
  b.frame(3);
  EXPECT_EQ(b.hooks.mouseCamera.yaw, 2.0f) << "after two frames the totals restart";
  b.hooks.mouseCamera = {};  // the hook takes them
  b.frame(4);
  EXPECT_EQ(b.hooks.mouseCamera.yaw, 4.0f);
  EXPECT_EQ(b.hooks.mouseCamera.frames, 1);
  for (u64 e = 5; e < 100; ++e) b.frame(e);
  EXPECT_EQ(b.hooks.mouseCamera.frames, 3) << "the count stops where it no longer matters";
  EXPECT_EQ(b.hooks.mouseCamera.yaw, 0.0f);
}

TEST(FrameInput, HeadlessWithoutScriptOrReplayTheInputStays) {
  InputBench b;
  // With no script, replay or live device, frame leaves the state given to it untouched.
  b.live.pad.buttons = PadState::kSelect;
  EXPECT_EQ(b.frame(1).pad.buttons, PadState::kSelect);
}

// The recording's lines of a few frames.
TEST(InputRecorder, WritesTheFirstFrameAndChangesOnly) {
  TempDir dir;
  InputRecorder recorder;
  ASSERT_TRUE(recorder.open(dir / "r.txt"));
  recorder.writeClock(-12);
  // The first flag writes the attack-turn line. The recorded-run test shows the second flag is
  // read back as sprint.
  recorder.writeSwitches(true, false);
  InputState input;
  recorder.recordFrame(1, input);  // nothing pressed, still written
  recorder.recordFrame(2, input);
  input.pad.pressures[0] = 255;  // a pressure alone
  recorder.recordFrame(3, input);
  input.pad.buttons = PadState::kCross | PadState::kUp;
  recorder.recordFrame(4, input);
  input.pad.leftX = 0;
  recorder.recordFrame(5, input);
  input.yawDelta = 0.001309f;
  recorder.recordFrame(6, input);
  recorder.recordFrame(7, input);  // motion is written every frame
  input.yawDelta = 0;
  input.pitchDelta = std::numeric_limits<float>::quiet_NaN();
  recorder.recordFrame(8, input);
  input.pitchDelta = -0.0f;
  recorder.recordFrame(9, input);  // -0 is no motion
  // Frame 1 is written even with nothing pressed. Frame 2 is unchanged and frame 3 changes a
  // pressure alone, so neither gets a line. Neutral 128 appears as 80, so values are in hex.
  // Frames with motion add two floats. Frame 9's -0 counts as no motion and no change, so it gets
  // no line.
  EXPECT_EQ(fileText(dir / "r.txt"),
            "clock -12\nattack-turn\n1 0 80 80 80 80\n4 4010 80 80 80 80\n5 4010 0 80 80 80\n"
            "6 4010 0 80 80 80 0.001309 0\n7 4010 0 80 80 80 0.001309 0\n8 4010 0 80 80 80 0 nan\n");
}

TEST(InputRecorder, NanAndOtherSpecialValuesReadBackBitForBit) {
  TempDir dir;
  InputRecorder recorder;
  ASSERT_TRUE(recorder.open(dir / "r.txt"));
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::max(), 1e-7f, 0.1f};
  u64 e = 1;
  for (float v : values) {
    InputState input;
    input.yawDelta = v;
    input.pitchDelta = -v;
    recorder.recordFrame(e++, input);
  }
  const Replay replay = parseReplay(fileText(dir / "r.txt"));
  ASSERT_EQ(replay.records.size(), std::size(values));
  for (size_t i = 0; i < std::size(values); ++i) {
    // Compared as bits because NaN never equals itself, and this also checks the sign of each NaN
    // and the denormal.
    EXPECT_EQ(std::bit_cast<u32>(replay.records[i].input.yawDelta), std::bit_cast<u32>(values[i])) << values[i];
    EXPECT_EQ(std::bit_cast<u32>(replay.records[i].input.pitchDelta), std::bit_cast<u32>(-values[i])) << values[i];
  }
}

// A controller, keyboard and mouse played by a random number generator.
struct RandomPlayer {
  // A fixed seed makes the 1000-frame run the same on every test run.
  std::mt19937 random{53};
  bool connected = true;
  platform::ControllerState state;

  int below(int n) { return static_cast<int>(random() % unsigned(n)); }
  s16 thumb() {
    switch (below(4)) {
      case 0: return 0;
      case 1: return static_cast<s16>(below(14000) - 7000);  // often inside a dead zone
      default: return static_cast<s16>(below(65536) - 32768);
    }
  }

  void play(const Settings& settings, PadInput& pad) {
    // Connection toggles on about one frame in ten, so the recording must also cover frames with
    // no controller.
    if (below(10) == 0) connected = !connected;
    if (below(3) == 0) {
      // Toggles only keys bound in settings, flipping their current state in pad.keyStates.
      const u8 key = settings.keyboardKeys[size_t(below(kActionCount))];
      pad.setKeyState(key, !pad.keyStates[key]);
    }
    if (below(4) == 0) state.buttons = static_cast<u16>(random());
    if (below(4) == 0) state.leftTrigger = static_cast<u8>(random());
    if (below(4) == 0) state.rightTrigger = static_cast<u8>(random());
    if (below(3) == 0) {
      state.thumbLX = thumb();
      state.thumbLY = thumb();
      state.thumbRX = thumb();
      state.thumbRY = thumb();
    }
    // Horizontal motion on about half the frames; vertical motion on a third of those.
    if (below(2) == 0) pad.addMouseMotion(below(200) - 100, below(3) == 0 ? below(200) - 100 : 0);
  }
};

struct Frame {
  PadState pad;
  u32 yaw, pitch;  // the camera turn the hook got, as bits
};

// What the hook and the pads see of one frame; the test takes the camera
// totals each frame as the mouse-camera hook does.
Frame seen(InputBench& b) {
  // Keeps the turn as bits so replayed floats can be compared exactly, then clears the totals as
  // the hook does.
  Frame f{b.live.pad, std::bit_cast<u32>(b.hooks.mouseCamera.yaw), std::bit_cast<u32>(b.hooks.mouseCamera.pitch)};
  b.hooks.mouseCamera = {};
  return f;
}

TEST(FrameInput, ARecordedRunReplaysFrameForFrame) {
  constexpr u64 kFrames = 1000;
  TempDir dir;
  Settings settings;
  // The headless bench never gets these settings, so the replayed turns must come from the file's
  // floats alone.
  settings.mouseSensitivity = 7;
  RandomPlayer player;
  PadInput pad(settings, [&player](platform::ControllerState& out) {
    // Returning false reports no controller for that frame.
    if (!player.connected) return false;
    out = player.state;
    return true;
  });

  // Window mode: the live devices, recorded.
  std::vector<Frame> recorded;
  std::string expectedFloats;
  {
    InputBench b;
    b.input.live = &pad;
    ASSERT_TRUE(b.input.recorder.open(dir / "run.txt"));
    b.input.recorder.writeClock(1767225600);
    b.input.recorder.writeSwitches(false, true);
    for (u64 e = 1; e <= kFrames; ++e) {
      player.play(settings, pad);
      b.frame(e);
      recorded.push_back(seen(b));
      const Frame& f = recorded.back();
      // Lists each frame with a turn, as its number and the yaw and pitch bits in hex, for the
      // outside checker to compare with the file.
      if (f.yaw != 0 || f.pitch != 0) expectedFloats += text::format("{} {:x} {:x}\n", e, f.yaw, f.pitch);
    }
  }

  // Headless: the replay of that file.
  Replay replay;
  std::string error;
  ASSERT_TRUE(readReplay(dir / "run.txt", replay, error)) << error;
  EXPECT_EQ(replay.clock, 1767225600);
  EXPECT_TRUE(replay.sprint);
  EXPECT_FALSE(replay.attackTurn);
  EXPECT_LT(replay.records.size(), kFrames) << "unchanged frames have no line";
  InputBench b;
  b.input.replay = std::move(replay.records);
  int differing = 0;
  for (u64 e = 1; e <= kFrames; ++e) {
    b.frame(e);
    const Frame f = seen(b);
    const Frame& r = recorded[e - 1];
    // The pad is compared byte for byte and the turn as bits, so NaN and -0 must match exactly
    // too.
    if (std::memcmp(&f.pad, &r.pad, sizeof f.pad) != 0 || f.yaw != r.yaw || f.pitch != r.pitch) {
      // Only the first five differing frames are reported; the count still covers all of them.
      if (++differing <= 5) ADD_FAILURE() << "frame " << e << " differs";
    }
  }
  EXPECT_EQ(differing, 0);

  // An outside reader agrees with the file's grammar and its floats.
  std::ofstream(dir / "floats.txt") << expectedFloats;
  const std::string verdict = testing_support::commandOutput(
      std::string(VELMIRE_PYTHON) + " " VELMIRE_PORT_REFERENCE_DIR "/check_recording.py " + (dir / "run.txt").string() +
      " " + (dir / "floats.txt").string() + " lf");
  // The checker must report "ok" followed by the number of records the replay parsed.
  EXPECT_EQ(verdict, text::format("ok {}\n", b.input.replay.size()));
  // Without any turn in the run, the float check would prove nothing.
  EXPECT_FALSE(expectedFloats.empty());
}

}  // namespace
