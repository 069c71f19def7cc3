#pragma once
// The emulated machine of one run, built after the disc checks and the boot
// ELF in a fixed order: the EE processor and its table of recompiled entries,
// the profile map, the EE kernel, the SIF link, the graphics hub with its two
// work threads; then the kernel boots the ELF, the renderer is chosen and the
// per-frame callback is installed. Destroying it takes the objects down in
// the reverse order (the graphics threads stopped and joined first, then the
// SIF link, the kernel and the Cpu) and unhooks them from the Memory, which
// the program entry built first and which outlives them.
//
// Only the headless form exists so far: the window and sound join this
// assembly as they are built.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/hook_state.h"
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/elf_loader.h"
#include "common/types.h"
#include "gs/graphics.h"
#include "iop/audio_out.h"
#include "iop/sif.h"
#include "port/entry_table.h"
#include "port/frame_callback.h"
#include "port/frame_input.h"
#include "port/frame_pacer.h"
#include "port/game_window.h"
#include "port/pad_input.h"
#include "port/recompiled_libraries.h"
#include "port/replay.h"
#include "port/run_options.h"
#include "port/wav_store.h"
#include "platform/controller.h"

class Iso9660;
class Memory;

// Run first on each graphics work thread: the VU1 thread takes a fast core of
// its own where there is one; both are sampled under their names.
void startGraphicsThread(const std::string& name, bool pin);

// Unless --software: the texture filter, then the graphics-card renderer at
// the scale of the command line (else the settings'), presenting into the
// system's `window` (null: none), printing which draws.
void chooseRenderer(Graphics& graphics, const RunOptions& options, void* window);

// What the program entry hands the machine about the run's input.
struct MachineInput {
  // --replay: the records, the clock, the switches and the card folder the
  // snapshot was restored into (the program entry reads the file first, so
  // that a replay that cannot be read is a start-up error).
  std::optional<Replay> replay;
  // Window mode: where the controller is read.
  ControllerReader controller = platform::readController;
  // Window mode: makes the game window of the settings' size over the run's
  // keyboard and mouse input; none, or a null window: the run has no window
  // and ends at its first frame.
  std::function<std::unique_ptr<GameWindow>(PadInput& input, int width, int height)> makeWindow;
  // Window mode: opens the sound device.
  AudioOut::DeviceOpener audioDevice = platform::openAudioDevice;
};

class Machine {
public:
  // Builds and wires the machine over `memory`, which holds the loaded ELF,
  // and boots the kernel at its entry with the boot path from SYSTEM.CNF.
  // The IOP side reads `disc` and keeps the memory card in
  // baseFolder/"memcard". Unless --interp, the recompiled-code libraries in
  // `programFolder` fill the Cpu's entry table; with it too, they fill the
  // VU block registry. Prints the assembly's lines (the number of recompiled
  // entry points when there are any, the number of a replay's records). A
  // window-mode run that is not a replay is recorded in
  // programFolder/"recordings"; a card folder that cannot be looked at for its
  // snapshot throws std::runtime_error. --dump frames go to
  // programFolder/"frames", which the program entry has created.
  Machine(Memory& memory, const RunOptions& options, const ElfImage& elf, const std::string& bootPath, Iso9660& disc,
          const std::filesystem::path& baseFolder, const std::filesystem::path& programFolder,
          MachineInput input = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs the EE on the calling thread until a stop reason is set (--max
  // gives the instruction limit) and keeps the wall time of the run.
  void run();

  // Declared in the order of construction: they are destroyed in the
  // reverse one.
  Memory& memory;
  const RunOptions& options;
  Cpu cpu;
  RecompiledLibraries libraries;
  std::unordered_map<u32, u64> profile;  // 64-byte code block -> samples; Cpu::profile with --profile
  EeKernel kernel;
  Sif sif;
  std::vector<s16> samples;      // the sound of the frame being mixed (window mode, --wav)
  std::optional<WavStore> wav;   // --wav: the run's sound
  GameHookState hooks;               // handed to the game hooks
  std::optional<PadInput> padInput;  // window mode: keyboard, mouse and controller
  FrameInput input{hooks};           // the replay's records and the recording
  Graphics graphics;
  SystemPacingClock clock;
  FramePacer pacer{clock};
  FrameContext frame;
  std::unique_ptr<GameWindow> window;  // window mode
  AudioOut audio;                      // closed; opened in window mode
  double runSeconds = 0;  // wall time of run()

private:
  // The input script; a replay's records, clock, switches and card folder, or
  // in window mode the start of the recording.
  void prepareInput(MachineInput& machineInput, const std::filesystem::path& programFolder);
  // Window mode: the settings' switches, the window, the sound device.
  void prepareWindowMode(MachineInput& machineInput);
  // Window mode: the CPU seconds of the busy threads for the frame-rate counter.
  void installStatsProvider();

  bool statsProviderInstalled_ = false;
};
