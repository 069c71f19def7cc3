#pragma once
// The port's once-per-frame work, run by the EE timers at every vblank start
// (EeTimers::onFrame), on the main thread inside Cpu::run. This form does
// what a headless run needs of it: the IOP's vblank, the sampling switch,
// the frame's sound to the audio output, the frame limit, the start of the
// call statistics window, the pickup of recompiled-code libraries that
// appear while the game runs, and the frame's input with its recording.
#include <limits>
#include <span>
#include <vector>

#include "common/types.h"
#include "ee/elf_loader.h"

class AudioOut;
class Cpu;
class FrameInput;
class Memory;
class RecompiledLibraries;
class Sif;

// What the callback works on: references to the machine's objects and the
// options that concern each frame. The callback owns none of them.
class Graphics;

struct FrameContext {
  bool headless = true;
  Memory& memory;  // Memory::timers gives the frame number
  Cpu& cpu;        // halted at the frame limit; its call statistics
  Sif& sif;        // the IOP side's vblank
  u64 stopFrame = 0;  // --frames: stop at this frame; 0 = off
  u64 callsFrom = 0;  // --calls-from: count calls from this frame on; 0 = off
  // The profiler samples from this frame on (VELMIRE_SAMPLE); never by default.
  u64 sampleFrom = std::numeric_limits<u64>::max();
  Graphics* graphics = nullptr;  // ends each frame on the graphics side
  RecompiledLibraries* libraries = nullptr;  // late pickup; null with --interp
  // The frame's sound, interleaved stereo at 48 kHz, as Spu2::output fills
  // it; emptied every frame. Null: no sound is kept.
  std::vector<s16>* samples = nullptr;
  AudioOut* audio = nullptr;  // plays the sound in window mode (when open)
  FrameInput* input = nullptr;  // sets Sif::liveInput each frame; null: it stays as it is
  std::span<const ElfSegment> segments;     // the boot ELF's: the entry table's extent
};

// One frame's work; the frame number is EeTimers::frames (1 at the first call).
void frameCallback(FrameContext& context);
