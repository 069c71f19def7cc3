// Cost of the IOP's sound path in a busy frame: the sound disc's busy EE
// program (sorting between vblanks) run headless on the interpreter for 200
// frames with the disc's sound module playing its tone (IOP code, its
// 240 Hz timer, transfer callbacks, RPC and the SPU2 mix), against the same
// program loading nothing. Emulated frames per CPU second of the emulation
// thread as a ratio of the baseline's, bar 0.95. Best of the rounds, the two
// discs taking turns in each round.
// Run a release build: build/release/bench/bench_iop_machine [frames] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/process.h"

namespace {

constexpr int kDefaultFrames = 200;
constexpr int kDefaultRounds = 3;
constexpr double kBar = 0.95;

struct Figures {
  double cpuSeconds = 0;
  long frames = 0;
  bool ok = false;
};

// One headless run of the disc; the emulation thread's CPU time and the
// frames from the stop report.
Figures runDisc(const std::string& disc, int frames) {
  const testing_support::ProgramRun run = testing_support::runProgram(
      {std::string(VELMIRE_FIXTURE_DIR) + "/" + disc, "--headless", "--interp", "--frames", std::to_string(frames)});
  Figures f;
  const std::string cpuKey = "emulated CPUs (main thread) ";
  const size_t cpu = run.output.find(cpuKey);
  const size_t time = run.output.find("PS2 time: ");
  if (cpu == std::string::npos || time == std::string::npos) {
    std::fprintf(stderr, "error: no figures from %s:\n%s\n", disc.c_str(), run.output.c_str());
    return f;
  }
  f.cpuSeconds = std::strtod(run.output.c_str() + cpu + cpuKey.size(), nullptr);
  const size_t comma = run.output.find(", ", time);
  f.frames = std::strtol(run.output.c_str() + comma + 2, nullptr, 10);
  f.ok = f.cpuSeconds > 0 && f.frames > 0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFrames;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
  double sound = 0, baseline = 0;  // best frames per CPU second
  for (int round = 0; round < rounds; ++round) {
    const Figures withSound = runDisc("sound-busy-disc.iso", frames);
    const Figures without = runDisc("sound-disc-none.iso", frames);
    if (!withSound.ok || !without.ok) return 1;
    sound = std::max(sound, static_cast<double>(withSound.frames) / withSound.cpuSeconds);
    baseline = std::max(baseline, static_cast<double>(without.frames) / without.cpuSeconds);
  }
  const double ratio = sound / baseline;
  std::printf("busy frames with the sound module: %.1f frames per CPU second; without: %.1f\n", sound, baseline);
  std::printf("ratio %.3f (bar %.2f): %s\n", ratio, kBar, ratio >= kBar ? "ok" : "SLOWER");
  return 0;
}
