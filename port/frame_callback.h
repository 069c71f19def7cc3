#pragma once
// The port's once-per-frame work, run by the EE timers at every vblank start
// (EeTimers::onFrame), on the main thread inside Cpu::run. In order: the IOP's
// vblank, the sampling switch, the statistics line, the frame's sound (to the
// speakers and the --wav store), the frame limit, the pickup of
// recompiled-code libraries that appear while the game runs, the start of
// the call statistics window, the frame's input with its recording, the end
// of the graphics frame with its dump or presentation; in window mode then
// the minimap, the window's messages and the pacing against the EE clock.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/types.h"
#include "ee/elf_loader.h"
#include "platform/threads.h"

class AudioOut;
class Cpu;
class FrameInput;
class FramePacer;
class GameWindow;
class Graphics;
class Memory;
class RecompiledLibraries;
class Sif;
class WavStore;

// The values of the previous statistics line, set when the first line is due.
struct FrameStatsBaseline {
  bool set = false;
  u64 timeNs = 0;  // steady clock
  double mainCpuSeconds = 0;
  double vu1ThreadCpuSeconds = 0;
  double gsThreadCpuSeconds = 0;
  u64 vu1BusyNs = 0;
  u64 vu1Instructions = 0;
  u64 gsBackpressureNs = 0;
  u64 primitives = 0;
  u64 waits = 0;  // Graphics::waitCount
};

// What the callback works on: references to the machine's objects and the
// options that concern each frame. The callback owns none of the objects.
struct FrameContext {
  bool headless = true;
  Memory& memory;  // Memory::timers gives the frame number and the EE clock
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
  WavStore* wav = nullptr;    // --wav: every frame's sound, fast frames included
  FrameInput* input = nullptr;  // sets Sif::liveInput each frame; null: it stays as it is
  std::span<const ElfSegment> segments;     // the boot ELF's: the entry table's extent

  u64 statsEvery = 0;  // --stats: a statistics line every this many frames; 0 = off
  FrameStatsBaseline statsBaseline;
  platform::ThreadHandle mainThread;  // taken at the first statistics line

  u64 dumpEvery = 0;  // --dump: every this many frames; 0 = off
  u64 dumpFrom = 0;   // --dump-from: from this frame on
  std::filesystem::path framesFolder;
  bool dumpFailed = false;  // a dump could not be written (reported once)

  // The last picture presented or dumped.
  std::vector<u32> pixels;
  u64 lastSerial = 0;  // PublishedFrame::serial of the last picture presented

  // Window mode: the game window, cleared when the player closes it (null
  // in headless mode); the minimap's update, empty without a minimap; the
  // pacing against the EE clock.
  GameWindow* window = nullptr;
  std::function<void()> minimap;
  FramePacer* pacer = nullptr;

  std::FILE* out = stdout;  // the statistics and the callback's other lines
};

// One frame's work; the frame number is EeTimers::frames (1 at the first call).
void frameCallback(FrameContext& context);

// Whether this frame is a fast frame: window mode with fast loading on while
// the game is in a door or loading transition. Its sound is not played and it
// is not paced.
bool isFastFrame(const FrameContext& context);

// The name of frame e's dump: "frame00007.bmp".
std::string frameDumpName(u64 frame);
