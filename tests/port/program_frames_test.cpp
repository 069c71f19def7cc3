// Frames, dumps, the statistics line, the --wav file and the report's error
// lines, through the program as a player starts it (headless, a few frames).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/types.h"
#include "support/files.h"
#include "support/process.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace {

using testing_support::commandOutput;
using testing_support::fixture;
using testing_support::runProgram;
using testing_support::shellQuote;

std::string tool(const std::string& name) {
  return shellQuote(testing_support::listedTool(fixture("sound-tools.txt"), name));
}

bool hasLine(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(ProgramFrames, TheFrameLimitStopsAtItsFrame) {
  const auto run = runProgram({fixture("display.iso").string(), "--headless", "--frames", "3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(hasLine(run.output, "== stopped: instruction limit reached")) << run.output;
  EXPECT_TRUE(hasLine(run.output, "   frame 3")) << run.output;
  EXPECT_TRUE(hasLine(run.output, "   PS2 time: 0.06 s, 3 frames")) << run.output;
}

// Every 2nd frame from frame 3 on: frames 4 and 6 of a 6-frame run, as
// ffprobe and ffmpeg read them.
TEST(ProgramFrames, DumpsFromTheirFirstFrameAreThePictureAsFfmpegReadsIt) {
  const std::filesystem::path frames = std::filesystem::path(VELMIRE_PROGRAM).parent_path() / "frames";
  for (const char* name : {"frame00002.bmp", "frame00004.bmp", "frame00006.bmp"}) std::filesystem::remove(frames / name);
  const auto run =
      runProgram({fixture("display.iso").string(), "--headless", "--frames", "6", "--dump", "2", "--dump-from", "3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(frames / "frame00002.bmp"));
  // The picture of the display disc's program (tests/fixtures/demo-disc/display.c), alpha 255.
  std::string expected;
  for (u32 y = 0; y < 3; ++y) {
    for (u32 x = 0; x < 5; ++x) {
      const u32 pixel = 0xFF000000u | x * 0x30u | y * 0x5000u | (x + y) * 0x110000u;
      for (int i = 0; i < 4; ++i) expected += static_cast<char>((pixel >> (8 * i)) & 0xFF);
    }
  }
  for (const char* name : {"frame00004.bmp", "frame00006.bmp"}) {
    const std::string file = shellQuote((frames / name).string());
    ASSERT_TRUE(std::filesystem::exists(frames / name)) << name << "\n" << run.output;
    EXPECT_EQ(commandOutput(tool("ffprobe") + " -v error -show_entries stream=width,height -of csv=p=0 " + file),
              "5,3\n");
    EXPECT_EQ(commandOutput(tool("ffmpeg") + " -v error -i " + file + " -f rawvideo -pix_fmt rgba -"), expected)
        << name;
    std::filesystem::remove(frames / name);
  }
}

TEST(ProgramFrames, StatisticsEveryFrameCountFromZero) {
  const auto run = runProgram({fixture("demo.iso").string(), "--headless", "--stats", "1", "--frames", "3"});
  EXPECT_EQ(run.exitCode, 0);
  const std::regex line(
      R"(frames (\d+): \d+\.\d fps, CPU ms/frame: emulation \d+\.\d, VU1 thread \d+\.\d \(VU1 0\.0, 0k instr\), GS thread \d+\.\d \(waited for GS workers \d+\.\d\); 0 primitives/frame; emulation waited for graphics 0\.0 times/frame)");
  std::vector<std::string> numbers;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line); it != std::sregex_iterator(); ++it) {
    numbers.push_back((*it)[1]);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3"})) << run.output;
}

// The demo program mixes silence: the file holds every frame's sound, and sox
// reads back the bytes that follow its header.
TEST(ProgramFrames, TheWavFileHoldsTheRunsSoundAsSoxReadsIt) {
  testing_support::TempDir dir;
  const std::filesystem::path wav = dir / "out.wav";
  const auto run = runProgram({fixture("demo.iso").string(), "--headless", "--wav", wav.string()});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<u8> bytes = testing_support::fileBytes(wav);
  ASSERT_GT(bytes.size(), 44u);
  const std::string file = shellQuote(wav.string());
  const u64 samples = (bytes.size() - 44) / 4;
  // Eight frames of 960 stereo samples (20 ms at 48 kHz), give or take the
  // IOP's steps at the frame's edge.
  EXPECT_GE(samples, 6 * 960u);
  EXPECT_LE(samples, 8 * 960u);
  EXPECT_EQ(commandOutput(tool("soxi") + " -r " + file), "48000\n");
  EXPECT_EQ(commandOutput(tool("soxi") + " -c " + file), "2\n");
  EXPECT_EQ(commandOutput(tool("soxi") + " -b " + file), "16\n");
  EXPECT_EQ(commandOutput(tool("soxi") + " -s " + file), text::format("{}\n", samples));
  const std::string raw = commandOutput(tool("sox") + " " + file + " -t s16 -");
  EXPECT_EQ(raw, std::string(bytes.begin() + 44, bytes.end()));
}

TEST(ProgramFrames, ARunThatEndsBeforeItsFirstFrameWritesA44ByteWav) {
  testing_support::TempDir dir;
  const std::filesystem::path wav = dir / "out.wav";
  const auto run = runProgram({fixture("demo.iso").string(), "--headless", "--max", "1000", "--wav", wav.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(std::filesystem::file_size(wav), 44u);
  const std::string script = "import sys, wave; print(wave.open(sys.argv[1]).getnframes())";
  EXPECT_EQ(commandOutput(std::string(VELMIRE_PYTHON) + " -c " + shellQuote(script) + " " + shellQuote(wav.string())),
            "0\n");
}

// Files the player asked for that cannot be written are said so; the run
// still ends with exit code 0.
TEST(ProgramFrames, WavAndCallsFilesThatCannotBeWrittenAreErrorLines) {
  testing_support::TempDir dir;
  const std::filesystem::path wav = dir / "missing" / "out.wav";
  const std::filesystem::path calls = dir / "missing" / "calls.txt";
  const auto run = runProgram({fixture("demo.iso").string(), "--headless", "--frames", "2", "--wav", wav.string(),
                               "--calls", calls.string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(hasLine(run.output, "error: cannot write " + wav.string() + ": No such file or directory")) << run.output;
  EXPECT_TRUE(hasLine(run.output, "error: cannot write " + calls.string() + ": No such file or directory"))
      << run.output;
  EXPECT_EQ(run.output.find("\nwrote "), std::string::npos);
}

}  // namespace
