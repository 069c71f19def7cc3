// Loading a replay: a one-hour recording (180,000 input lines at 50 frames a
// second, camera motion on every line) read and parsed by readReplay, against
// only splitting the same file into lines with std::getline, timed in turns;
// the best of each counts.
// Run a release build: build/release/bench/bench_replay_read [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "best_time.h"
#include "port/input_recording.h"
#include "port/replay.h"

namespace {

constexpr u64 kFrames = 180'000;  // one hour at 50 frames a second
constexpr size_t kHeaderLines = 3;  // clock, attack-turn, sprint
constexpr int kDefaultRounds = 7;
constexpr double kAllowedRatio = 3.0;  // parse time / split time
constexpr float kRadiansPerCount = 5.0f * 0.015f * 3.1415927f / 180.0f;

// The recording of a run that moves the mouse on every frame, as the
// recording writer writes it.
bool writeRecording(const std::filesystem::path& path) {
  InputRecorder recorder;
  if (!recorder.open(path)) return false;
  recorder.writeClock(1767225600);
  recorder.writeSwitches(true, true);
  std::mt19937 random(1);
  InputState input;
  for (u64 e = 1; e <= kFrames; ++e) {
    if (random() % 8 == 0) input.pad.buttons = static_cast<u16>(random());
    if (random() % 4 == 0) input.pad.leftX = static_cast<u8>(random());
    if (random() % 4 == 0) input.pad.leftY = static_cast<u8>(random());
    // The mouse turns the camera sideways on every frame: -100 to 100 counts, never 0.
    int counts = static_cast<int>(random() % 200) - 100;
    if (counts >= 0) ++counts;
    input.yawDelta = static_cast<float>(counts) * kRadiansPerCount;
    input.pitchDelta = static_cast<float>(static_cast<int>(random() % 41) - 20) * kRadiansPerCount;
    recorder.recordFrame(e, input);
  }
  return true;
}

size_t splitLines(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  size_t lines = 0;
  while (std::getline(file, line)) lines += line.empty() ? 0 : 1;
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "velmire-bench-replay.txt";
  if (!writeRecording(path)) {
    std::fprintf(stderr, "error: cannot write %s\n", path.string().c_str());
    return 1;
  }
  BestTime parse, split;
  size_t records = 0, lines = 0;
  for (int round = 0; round < rounds; ++round) {
    split.time([&] { lines = splitLines(path); });
    parse.time([&] {
      Replay replay;
      std::string error;
      if (readReplay(path, replay, error)) records = replay.records.size();
    });
  }
  std::filesystem::remove(path);
  if (records != kFrames || records + kHeaderLines != lines) {
    std::fprintf(stderr, "error: %zu records read of %zu lines\n", records, lines - kHeaderLines);
    return 1;
  }
  const double ratio = parse.best / split.best;
  std::printf("%zu lines: split with std::getline %.1f ms, read as a replay %.1f ms\n", lines, split.best * 1e3,
              parse.best * 1e3);
  std::printf("ratio %.2f (needs %.1f or less): %s\n", ratio, kAllowedRatio, ratio <= kAllowedRatio ? "ok" : "too slow");
  return ratio <= kAllowedRatio ? 0 : 1;
}
