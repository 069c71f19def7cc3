// Speed of the sound mix under a heavy load: 48 looping voices at the spread
// of pitches game samples play at, reverb on both cores, both streams
// playing, one sample per mix call as the IOP update makes them, the output
// taken every frame as the frame callback does. Prints the seconds of sound
// rendered per second of CPU time (the game needs 1; 50 keeps the mix at 2 %
// of a core) and a digest of the sound, which a faster mix must keep.
// Run a release build: build/release/bench/bench_spu2_mix [seconds] (20 by default)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "iop/spu2.h"

namespace {

constexpr u32 kSampleRate = 48000;
constexpr u32 kDefaultSeconds = 20;
constexpr u32 kBlocks = 64;  // per sample loop, 1,792 samples
constexpr u32 kFrameSamples = kSampleRate / 50;  // the frame callback takes the output every PAL frame

u32 entry(int core, int voice, u32 index) { return static_cast<u32>(core) | static_cast<u32>(voice) << 1 | index << 8; }

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  // Seconds of sound to render: the first argument, for a shorter run under a profiler.
  const u32 seconds = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 10)) : kDefaultSeconds;
  if (seconds == 0) {
    std::fprintf(stderr, "usage: bench_spu2_mix [seconds]\n");
    return 1;
  }
  auto spu = std::make_unique<Spu2>();
  std::vector<u8> iopRam(0x200000);
  std::vector<s16> output;
  output.reserve(size_t{2} * kFrameSamples);
  spu->iopRam = &iopRam;
  spu->output = &output;
  spu->reset();

  // A loop of blocks with every filter and a spread of shifts and nibbles.
  u32 seed = 1;
  for (u32 b = 0; b < kBlocks; ++b) {
    u8* block = &spu->soundRam[0x10000 + 16 * b];
    block[0] = static_cast<u8>((b % 5) << 4 | (4 + b % 6));
    block[1] = b == 0 ? 4 : b == kBlocks - 1 ? 3 : 0;  // loop start; loop end with repeat
    for (int i = 2; i < 16; ++i) block[i] = static_cast<u8>((seed = seed * 1103515245 + 12345) >> 16);
  }
  for (size_t i = 0; i < iopRam.size(); ++i) iopRam[i] = static_cast<u8>(i * 7);

  for (int c = 0; c < Spu2::kCoreCount; ++c) {
    spu->setParam(entry(c, 0, Spu2::kParamMasterLeft), 0x3FFF);
    spu->setParam(entry(c, 0, Spu2::kParamMasterRight), 0x3FFF);
    spu->setParam(entry(c, 0, Spu2::kParamStreamLeft), 0x7FFF);
    spu->setParam(entry(c, 0, Spu2::kParamStreamRight), 0x7FFF);
    for (int v = 0; v < Spu2::kVoiceCount; ++v) {
      spu->setAddr(entry(c, v, Spu2::kAddrVoiceStart), 0x10000 + 16 * static_cast<u32>(v % kBlocks));
      // Samples recorded at 11 to 48 kHz, played an octave below to an octave
      // above: pitches 0x400 to 0x1BC0 (0.25 to 1.7 source samples per output).
      spu->setParam(entry(c, v, Spu2::kParamPitch), 0x400 + 0x80 * static_cast<u32>(v + c * 24));
      spu->setParam(entry(c, v, Spu2::kParamVolumeLeft), 0x0800);
      spu->setParam(entry(c, v, Spu2::kParamVolumeRight), 0x0600);
      spu->setParam(entry(c, v, Spu2::kParamAdsr1), 0x000F);
      spu->setParam(entry(c, v, Spu2::kParamAdsr2), 0x1FC0);
    }
    spu->setSwitch(entry(c, 0, Spu2::kSwitchKeyOn), Spu2::kVoiceBits);
    spu->setCoreAttr(entry(c, 0, 0) | Spu2::kAttrReverbOn << 1, 1);
    spu->setReverbMode(c, 0x105, 0x3000, 0x3000);
    spu->streams[c] = {true, 0x40000 + 0x10000 * static_cast<u32>(c), 0x4000, 0};
  }

  // A digest of the sound, so that a faster mix can show it renders the same.
  constexpr u64 kFnvPrime = 0x100000001B3;
  u64 hash = 0xCBF29CE484222325;
  const double start = cpuSeconds();
  for (u32 i = 0; i < kSampleRate * seconds; ++i) {
    spu->mix(1);
    if (output.size() == size_t{2} * kFrameSamples) {
      for (s16 value : output) hash = (hash ^ static_cast<u16>(value)) * kFnvPrime;
      output.clear();
    }
  }
  const double spent = cpuSeconds() - start;

  int sounding = 0;
  for (const Spu2::Core& core : spu->cores) {
    for (const Spu2::Voice& voice : core.voices) sounding += voice.on;
  }
  std::printf("rendered %u s in %.3f CPU s: %.1f s of sound per CPU second (%d voices sounding, digest %016llx)\n",
              seconds, spent, seconds / spent, sounding, static_cast<unsigned long long>(hash));
  return 0;
}
