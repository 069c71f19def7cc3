// The per-frame callback's steps over fakes: the fast frame, the order of the
// steps, presentation and dumps, the statistics line and the window closing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "gs/frame_bmp.h"
#include "iop/audio_out.h"
#include "port/frame_input.h"
#include "port/settings.h"
#include "port/wav_store.h"
#include "support/files.h"
#include "support/frame_bench.h"
#include "support/temp_dir.h"

namespace {

using testing_support::EventLog;
using testing_support::FrameBench;
using testing_support::TempDir;

// The flags word: with bit 15 set, the clear word at 0, a window and fast loading on, the frame is
// fast; the other bits of this word are ignored, as the all-ones case below shows.
constexpr u32 kTransitionFlagsWord = 0x00AED030;
// Must read 0 for a frame to be fast; any other value (the cases use 1) makes the frame a normal
// one even with bit 15 set.
constexpr u32 kTransitionClearWord = 0x00B06880;

// Keeps the process-wide fast-loading setting as the test found it.
struct FastLoadingSetting {
  // Member initialisers run before the constructor body, so this reads the value before the
  // constructor overwrites it, and the destructor puts that value back.
  bool saved = settings().fastLoading;
  explicit FastLoadingSetting(bool on) { settings().fastLoading = on; }
  ~FastLoadingSetting() { settings().fastLoading = saved; }
};

// Sets up a fast or a normal frame in one call: bit 15 of the flags word on or off, and the clear
// word always 0, so that only the flags word decides.
void enterTransition(Memory& memory, bool inTransition) {
  memory.write<u32>(kTransitionFlagsWord, inTransition ? 0x8000 : 0);
  memory.write<u32>(kTransitionClearWord, 0);
}

TEST(FrameSteps, AFastFrameNeedsWindowModeTheSettingBit15AndTheClearWord) {
  struct Case {
    bool windowMode, setting;
    u32 flags, clear;
    bool fast;
  };
  // The first row meets every condition; each row after the second breaks exactly one of them and
  // expects a normal frame, while the all-ones row shows the other flag bits change nothing.
  const Case cases[] = {
      {true, true, 0x8000, 0, true},
      {true, true, 0xFFFFFFFF, 0, true},  // other bits do not matter
      {false, true, 0x8000, 0, false},    // headless
      {true, false, 0x8000, 0, false},    // fast loading off
      {true, true, 0x7FFF, 0, false},     // bit 15 clear
      {true, true, 0x8000, 1, false},     // the second word not 0
  };
  for (const Case& c : cases) {
    // A fresh setting guard and bench for each row, so one row's setting or memory cannot carry
    // into the next.
    FastLoadingSetting setting(c.setting);
    FrameBench b(c.windowMode, false);
    b.memory.write<u32>(kTransitionFlagsWord, c.flags);
    b.memory.write<u32>(kTransitionClearWord, c.clear);
    EXPECT_EQ(isFastFrame(b.context), c.fast)
        << c.windowMode << " " << c.setting << " " << std::hex << c.flags << " " << c.clear;
  }
}

// A device that plays nothing, so the queued count below is only what AudioOut was handed, with no
// sound hardware involved.
class SilentDevice final : public platform::AudioDevice {};

// The device factory handed to AudioOut::open; it ignores the format and the fill callback.
std::unique_ptr<platform::AudioDevice> openSilent(const platform::AudioFormat&, platform::AudioFill) {
  return std::make_unique<SilentDevice>();
}

TEST(FrameSteps, AFastFramesSoundGoesToTheWavStoreNotToTheSpeakers) {
  FastLoadingSetting setting(true);
  FrameBench b(true, false);
  AudioOut audio;
  ASSERT_TRUE(audio.open(openSilent));
  WavStore wav;
  std::vector<s16> samples;
  b.context.audio = &audio;
  b.context.samples = &samples;
  b.context.wav = &wav;

  // Frame 1 is fast: its four 16-bit values (8 bytes) go only to the wav store, none are queued,
  // and the samples vector is emptied so they do not reach a later frame.
  enterTransition(b.memory, true);
  samples = {1, 2, 3, 4};
  b.frame(1);
  EXPECT_EQ(audio.queued(), 0u);
  EXPECT_EQ(wav.dataBytes(), 8u);
  EXPECT_TRUE(samples.empty());

  // Frame 2 is normal: its two values are queued for the device and the wav store grows by 4
  // bytes, from 8 to 12.
  enterTransition(b.memory, false);
  samples = {5, 6};
  b.frame(2);
  EXPECT_EQ(audio.queued(), 2u);
  EXPECT_EQ(wav.dataBytes(), 12u);
}

TEST(FrameSteps, HeadlessTheWavStoreKeepsTheSoundAndAFullStoreIsSaidOnce) {
  FrameBench b(false, false);
  // A store that holds 8 data bytes: frame 1's four 16-bit values fill it and frames 2 and 3 are
  // not kept.
  WavStore wav(8);
  std::vector<s16> samples;
  b.context.samples = &samples;
  b.context.wav = &wav;
  for (u64 e = 1; e <= 3; ++e) {
    samples = {1, 2, 3, 4};
    b.frame(e);
  }
  EXPECT_EQ(wav.dataBytes(), 8u);
  // Frames 2 and 3 both overflow the store, yet the message appears once.
  const std::string text = b.output();
  EXPECT_EQ(text, "the --wav file is full (its sizes are 32-bit): the sound from here on is not kept\n");
}

// Frame 1 of a run stopped at frame 1 still takes its input, records it and
// is presented; the minimap comes after the presentation and before the
// messages, and pacing last.
TEST(FrameSteps, AFrameLimitOf1StillTakesInputRecordsAndPresentsFrame1InOrder) {
  TempDir dir;
  FrameBench b(true);
  GameHookState hooks;
  FrameInput input(hooks);
  const std::vector<InputScriptItem> script = {{1, 1, PadState::kCross, 0}};
  input.script = script;
  ASSERT_TRUE(input.recorder.open(dir / "run.txt"));
  b.context.input = &input;
  // The limit falls on this very frame, and the frame still runs every one of its steps.
  b.context.stopFrame = 1;
  // A 1 x 1 picture published before the frame, so the frame has something new to present.
  b.publish({0xFF0000FF}, 1, 1);
  b.frame(1);
  EXPECT_EQ(b.cpu.stopReason, StopReason::kLimit);
  EXPECT_EQ(b.cpu.stopDetail, "frame 1");
  EXPECT_EQ(b.sif.liveInput.pad.buttons, PadState::kCross);
  // Presentation first, then the minimap, then the message pump, and pacing last.
  EXPECT_EQ(b.log, (EventLog{"present", "minimap", "pump", "pace"}));
  EXPECT_EQ(b.window.shown, std::vector<u32>{0xFF0000FF});
  // A default recorder replaces the open one, closing the file so its full text can be read.
  input.recorder = InputRecorder();  // closes the file
  const std::string recording = testing_support::fileText(dir / "run.txt");
  EXPECT_TRUE(recording.starts_with("1 4000 80 80 80 80")) << recording;
}

TEST(FrameSteps, HeadlessEndsAfterTheFrameEnd) {
  FrameBench b(false);
  // The minimap and pacer are given here, so an empty log shows that headless frames skip them
  // rather than lack them.
  b.context.minimap = [&b] { b.log.push_back("minimap"); };
  b.context.pacer = &b.pacer;
  b.frame(1);
  EXPECT_TRUE(b.log.empty()) << "no minimap, no messages, no pacing";
  // Headless there is no window to close, so the run keeps going.
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning) << "no window is no closed window";
}

TEST(FrameSteps, AClosedWindowEndsTheRunUnlessAnEarlierReasonWasSet) {
  {
    FrameBench b(true);
    // The fake window reports itself closed while its messages are pumped.
    b.window.closeAtPump = true;
    b.frame(1);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kGameExited);
    EXPECT_EQ(b.cpu.stopDetail, "window closed");
    // The window pointer is cleared, so later frames no longer pump it.
    EXPECT_EQ(b.context.window, nullptr);
    EXPECT_EQ(b.log, (EventLog{"minimap", "pump", "pace"})) << "pacing still follows";
    b.log.clear();
    b.frame(2);
    EXPECT_EQ(b.log, (EventLog{"minimap", "pace"})) << "the window is not used again";
  }
  {
    FrameBench b(true);
    b.window.closeAtPump = true;
    // The frame limit is reached on the same frame, and its reason is kept over the window
    // closing.
    b.context.stopFrame = 1;
    b.frame(1);
    EXPECT_EQ(b.cpu.stopReason, StopReason::kLimit);
    EXPECT_EQ(b.cpu.stopDetail, "frame 1");
  }
}

TEST(FrameSteps, OnlyANewlyPublishedPictureIsPresented) {
  FrameBench b(true);
  b.frame(1);
  // No picture was published, so no present step runs.
  EXPECT_EQ(b.log, (EventLog{"minimap", "pump", "pace"})) << "nothing published yet";
  b.publish({1, 2, 3, 4, 5, 6}, 3, 2);
  b.log.clear();
  b.frame(2);
  EXPECT_EQ(b.log.front(), "present");
  EXPECT_EQ(b.window.shown, (std::vector<u32>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(b.window.shownWidth, 3u);
  EXPECT_EQ(b.window.shownHeight, 2u);
  // The serial of the presented picture is kept; the first publish gives serial 1.
  EXPECT_EQ(b.context.lastSerial, 1u);
  b.log.clear();
  b.frame(3);
  // Frame 3 has nothing new, so the log starts with the minimap instead.
  EXPECT_EQ(b.log.front(), "minimap") << "the same serial is not presented again";
  b.publish({7}, 1, 1);
  b.log.clear();
  b.frame(4);
  EXPECT_EQ(b.log.front(), "present");
  EXPECT_EQ(b.window.shown, std::vector<u32>{7});
}

// The display: circuit 1 on, a 3 x 2 picture of a 64-pixel-wide PSMCT32
// buffer at block 0, with its pixels.
void showPicture(Graphics& g, const std::vector<u32>& picture) {
  // Drained first, so the register and memory writes below come after any graphics work already
  // queued.
  g.drain();
  g.gs.privileged[0] = 1;                                   // PMODE: EN1
  g.gs.privileged[7] = u64{1} << 9;                         // DISPFB1: FBP 0, FBW 1, PSMCT32
  // DW 2 and DH 1 here give the 3 x 2 picture the tests read back.
  g.gs.privileged[8] = u64{2} << 32 | u64{1} << 44;         // DISPLAY1: DW 2, DH 1
  for (int y = 0; y < 2; ++y) {
    // The pixels are taken row by row from the vector: index y * 3 + x.
    for (int x = 0; x < 3; ++x) g.gs.memory.write<0>(0, 1, x, y, picture[static_cast<size_t>(y * 3 + x)]);
  }
}

// Every alpha byte is 0, so opaque() shows that captured pictures get an alpha of 0xFF.
const std::vector<u32> kPicture = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0, 0x00D0E0F0, 0x00010203};

// Taken by value, so the constant passed in is left as it was.
std::vector<u32> opaque(std::vector<u32> pixels) {
  for (u32& p : pixels) p |= 0xFF000000;
  return pixels;
}

TEST(FrameSteps, ADumpFrameIsEndedWithoutReadOutCapturedWrittenAndPresented) {
  TempDir dir;
  FrameBench b(true);
  showPicture(*b.graphics, kPicture);
  // Dumps are every 2nd frame from frame 4 on: frame 2 is a multiple of 2 but too early, frame 4
  // dumps and frame 5 is not a multiple.
  b.context.dumpEvery = 2;
  b.context.dumpFrom = 4;
  b.context.framesFolder = dir.path();
  b.frame(2);  // before --dump-from
  EXPECT_FALSE(std::filesystem::exists(dir / "frame00002.bmp"));
  b.graphics->drain();
  // The normal frame 2 queued exactly one readout.
  const u64 readouts = b.graphics->gs.readoutsQueued;
  EXPECT_EQ(readouts, 1u) << "a frame shown as usual is read out";
  b.log.clear();
  b.frame(4);
  // The count did not grow: the dump frame's capture takes the place of the readout.
  EXPECT_EQ(b.graphics->gs.readoutsQueued, readouts) << "the dump frame is not read out";
  const std::vector<u8> file = testing_support::fileBytes(dir / "frame00004.bmp");
  // The expected file is built by frameBmp from the opaque pixels, so the whole file is compared.
  const std::string expected = frameBmp(opaque(kPicture), 3, 2);
  EXPECT_EQ(std::string(file.begin(), file.end()), expected);
  EXPECT_EQ(b.log.front(), "present");
  EXPECT_EQ(b.window.shown, opaque(kPicture));
  b.frame(5);
  EXPECT_FALSE(std::filesystem::exists(dir / "frame00005.bmp")) << "every 2nd frame";
}

TEST(FrameSteps, AFailedCaptureWritesAndPresentsNothing) {
  TempDir dir;
  FrameBench b(true);  // PMODE 0: no circuit shows
  b.context.dumpEvery = 1;
  b.context.framesFolder = dir.path();
  b.frame(1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(b.log, (EventLog{"minimap", "pump", "pace"}));
}

TEST(FrameSteps, OnlyTheFirstDumpThatCannotBeWrittenIsSaid) {
  TempDir dir;
  FrameBench b(false);
  showPicture(*b.graphics, kPicture);
  b.context.dumpEvery = 1;
  // A folder that does not exist, so every dump write fails.
  b.context.framesFolder = dir / "missing";
  b.frame(1);
  b.frame(2);
  // Only frame 1's failure is reported; frame 2 fails silently and the run is not stopped.
  EXPECT_EQ(b.output(), "error: cannot write " + (dir / "missing" / "frame00001.bmp").string() +
                            ": No such file or directory\n");
  EXPECT_EQ(b.cpu.stopReason, StopReason::kRunning);
}

// The whole file of a 3 x 2 dump, byte for byte: 54 header bytes, then the
// rows from the top, each pixel as B, G, R, A.
TEST(FrameSteps, TheDumpOfA3x2PictureIsByteExact) {
  TempDir dir;
  FrameBench b(false);
  showPicture(*b.graphics, kPicture);
  b.context.dumpEvery = 1;
  b.context.framesFolder = dir.path();
  b.frame(7);
  const std::vector<u8> file = testing_support::fileBytes(dir / "frame00007.bmp");
  // 78 bytes in all: 54 header bytes plus 6 pixels of 4 bytes; a height of -2 stored as 0xFFFFFFFE
  // puts the top row first.
  const std::vector<u8> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,             // size 54 + 24, pixels at 54
      40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0,  // width 3, height -2, 1 plane, 32 bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x70, 0x80, 0x90, 0xFF,  // top row
      0xA0, 0xB0, 0xC0, 0xFF, 0xD0, 0xE0, 0xF0, 0xFF, 0x01, 0x02, 0x03, 0xFF,
  };
  EXPECT_EQ(file, expected);
}

TEST(FrameSteps, DumpNamesHaveAtLeastFiveDigits) {
  // Numbers are padded to five digits but never cut: 123456 keeps all six.
  EXPECT_EQ(frameDumpName(7), "frame00007.bmp");
  EXPECT_EQ(frameDumpName(123456), "frame123456.bmp");
}

// The statistics line counts from zero at its first line; its own drain is
// not one of the emulation's waits.
TEST(FrameSteps, TheStatisticsLineCountsFromZeroAndNotItsOwnDrain) {
  FrameBench b(false);
  Graphics& g = *b.graphics;
  b.context.statsEvery = 2;
  // Counters already non-zero before the first line: 6 waits and 300 primitives, which the first
  // line must count as 3.0 and 150 per frame over its 2 frames.
  g.waitCount = 6;
  g.gs.primitiveCount = 300;
  b.frame(1);
  EXPECT_EQ(b.output(), "") << "only every 2nd frame";
  b.frame(2);
  // Taken right after the line of frame 2, to show its drain added no wait.
  const u64 waitsAfterLine = g.waitCount;
  g.gs.primitiveCount += 100;
  g.waitCount += 4;
  b.frame(3);
  b.frame(4);
  const std::regex line(
      R"(frames (\d+): \d+\.\d fps, CPU ms/frame: emulation \d+\.\d, VU1 thread \d+\.\d \(VU1 0\.0, 0k instr\), GS thread \d+\.\d \(waited for GS workers \d+\.\d\); (\d+) primitives/frame; emulation waited for graphics (\d+\.\d) times/frame)");
  const std::string text = b.output();
  std::vector<std::smatch> lines;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    lines.push_back(*it);
  }
  ASSERT_EQ(lines.size(), 2u) << text;
  EXPECT_EQ(lines[0][1], "2");
  EXPECT_EQ(lines[0][2], "150") << "300 primitives since zero over 2 frames";
  EXPECT_EQ(lines[0][3], "3.0");
  EXPECT_EQ(lines[1][1], "4");
  EXPECT_EQ(lines[1][2], "50");
  EXPECT_EQ(lines[1][3], "2.0");
  EXPECT_EQ(waitsAfterLine, 6u) << "the line's drain left the count as it was";
}

}  // namespace
