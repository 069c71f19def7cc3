#include "port/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "common/utf8_path.h"
#include "ee/memory.h"
#include "ee/vu_blocks.h"
#include "extras/game_hooks.h"
#include "extras/minimap.h"
#include "iop/spu2.h"
#include "platform/threads.h"
#include "port/cpu_placement.h"
#include "port/folders.h"
#include "port/frame_rate_text.h"
#include "port/input_recording.h"
#include "port/sample_profiler.h"
#include "port/settings.h"
#include "port/stats_provider.h"
#include "recomp/runtime_kernel_stubs.h"

void startGraphicsThread(const std::string& name, bool pin) {
  if (pin) pinThreadToFastCore();
  profileThisThread(name);
}

void chooseRenderer(Graphics& graphics, const RunOptions& options, void* window) {
  if (options.software) return;  // the texture filter keeps its start value; the scale is not used
  graphics.gs.textureFilter = options.headless ? options.textureFilter : settings().textureFiltering;
  const int scale = options.scale != 0 ? options.scale : settings().resolution;
  std::string error;
  if (graphics.useGpu(window, scale, error)) {
    std::printf("drawing on the graphics card\n");
  } else {
    std::printf("drawing on the CPU: %s\n", error.c_str());
  }
}

Machine::Machine(Memory& mem, const RunOptions& runOptions, const ElfImage& elf, const std::string& bootPath,
                 Iso9660& disc, const std::filesystem::path& baseFolder, const std::filesystem::path& programFolder,
                 MachineInput machineInput)
    : memory(mem),
      options(runOptions),
      cpu(mem),
      libraries(programFolder),
      kernel(cpu),
      sif(cpu, disc),
      graphics(mem, startGraphicsThread),
      frame{runOptions.headless, mem, cpu, sif, runOptions.stopFrame, runOptions.callsFrom, samplingStartFrame()} {
  sif.memoryCardFolder = baseFolder / "memcard";
  // The emulated clock starts at the host's time.
  sif.rtcBase = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  // A new run: the game hooks keep nothing of an earlier machine's and read
  // this one's switches and input.
  gameHooks().reset();
  hooks.liveInput = &sif.liveInput;
  hooks.isWideScreen = isWideScreen;
  gameHooks().inputs = &hooks;
  activeMinimap = nullptr;
  if (!options.interpreterOnly) {
    std::vector<rc::Entry> entries;
    libraries.collectRecompiledEntries(entries);
    // While no library supplies entries there is no table at all: the run
    // loop's look-up then costs one compare. A library that appears later
    // creates it (fillLateEntries). The kernel's stubs run recompiled with
    // the game's code.
    if (!entries.empty()) {
      fillRecompiledEntries(cpu, elf.segments, entries);
      installKernelStubs(cpu);
      installGameHooks(cpu);
      std::printf("recompiled code: %zu entry points\n", entries.size());
    }
    frame.libraries = &libraries;
    frame.segments = elf.segments;
    // Without libraries the minimap is there but never shows: no hook counts
    // the game's frames.
    if (!options.headless) {
      initMinimap(disc);
      frame.minimap = [this] { activeMinimap->update(cpu, settings().minimap); };
    }
  }
  // Compiled VU blocks come from the same libraries. The registry is built
  // here, on the main thread and before any unit runs, so that the library
  // table is never touched from the VU1 thread; with --interp this is what
  // loads the libraries.
  setVuBlockProvider([this](std::vector<VuBlockEntry>& out) { libraries.collectVuBlocks(out); });
  vuBlocks();
  if (options.profile) cpu.profile = &profile;
  prepareInput(machineInput, programFolder);
  cpu.kernel = &kernel;
  kernel.sif = &sif;
  memory.graphics = &graphics;
  // Graphics' VU0 unit works on the EE's COP2 registers.
  graphics.vu0.setRegs({cpu.s.vf, cpu.s.vi, &cpu.s.vacc});
  graphics.isWideScreen = isWideScreen;
  frame.graphics = &graphics;
  // The GS workers take the fast CPU sets no pinned thread has.
  graphics.gs.workers().hooks = {[](unsigned worker) {
                                   useFreeFastCpuSet(worker);
                                   profileThisThread("GS workers");
                                 },
                                 [] { return freeFastCpuSetCount(); }};
  kernel.boot(elf.entry, bootPath);
  frame.input = &input;
  // Window mode keeps each frame's sound for the speakers, --wav for its
  // file; other headless runs mix the sound but keep none.
  frame.samples = &samples;
  frame.audio = &audio;
  if (!options.wavPath.empty()) {
    wav.emplace();
    frame.wav = &*wav;
  }
  if (!options.headless || wav) sif.spu2->output = &samples;
  if (!options.headless) prepareWindowMode(machineInput);
  chooseRenderer(graphics, options, window ? window->systemWindow() : nullptr);
  // The presenter draws the minimap, before the first frame it presents.
  if (GsRenderer* renderer = graphics.gs.renderer()) {
    renderer->minimap = activeMinimap;
    renderer->isWideScreen = isWideScreen;
    renderer->frameRateText = fpsText;
  }
  if (!options.headless) installStatsProvider();
  frame.statsEvery = options.statsEvery;
  frame.dumpEvery = options.dumpEvery;
  frame.dumpFrom = options.dumpFrom;
  frame.framesFolder = framesFolder(programFolder);
  frame.pacer = &pacer;
  // Last, so that EE cycle 0 is the moment the run starts.
  pacer.start();
  memory.timers.onFrame = [this] { frameCallback(frame); };
}

void Machine::prepareWindowMode(MachineInput& machineInput) {
  padInput.emplace(settings(), std::move(machineInput.controller));
  input.live = &*padInput;
  // A replay has its switches from its file and the command line.
  if (!machineInput.replay) {
    hooks.attackTurnEnabled = settings().attackTurn;
    hooks.sprintEnabled = settings().sprint;
    input.recorder.writeSwitches(hooks.attackTurnEnabled, hooks.sprintEnabled);
  }
  if (machineInput.makeWindow) window = machineInput.makeWindow(*padInput, settings().windowWidth, settings().windowHeight);
  frame.window = window.get();
  // A run without a sound device goes on silent.
  audio.open(machineInput.audioDevice);
}

void Machine::installStatsProvider() {
  // Taken here, on the main thread, for the thread that reads the provider.
  const platform::ThreadHandle mainThread = platform::currentThreadQueryHandle();
  setStatsProvider([this, mainThread] {
    // The graphics card's busy seconds: 0 while the CPU draws. The renderer
    // was chosen before the provider exists and stays for the run.
    const GsRenderer* renderer = graphics.gs.renderer();
    return std::vector<double>{platform::threadCpuSeconds(mainThread),
                               platform::threadCpuSeconds(graphics.vu1Thread.handle()),
                               platform::threadCpuSeconds(graphics.gsThread.handle()),
                               renderer != nullptr ? renderer->busySeconds() : 0.0};
  });
  statsProviderInstalled_ = true;
}

void Machine::prepareInput(MachineInput& machineInput, const std::filesystem::path& programFolder) {
  input.script = options.inputScript;
  if (machineInput.replay) {
    Replay& replay = *machineInput.replay;
    if (replay.clock) sif.rtcBase = *replay.clock;
    sif.memoryCardFolder = replay.cardFolder;
    hooks.attackTurnEnabled = options.attackTurn || replay.attackTurn;
    hooks.sprintEnabled = options.sprint || replay.sprint;
    input.replay = std::move(replay.records);
    std::printf("replaying %zu controller changes from %s\n", input.replay.size(),
                utf8FromPath(options.replayPath).c_str());
  } else if (!options.headless) {
    std::string error;
    if (!startRecording(programFolder, sif.memoryCardFolder, sif.rtcBase, input.recorder, error)) {
      throw std::runtime_error(error);
    }
  }
}

Machine::~Machine() {
  // The Memory outlives the machine: nothing may reach the objects going now.
  if (statsProviderInstalled_) setStatsProvider({});
  memory.timers.onFrame = nullptr;
  memory.graphics = nullptr;
  setVuBlockProvider(nullptr);  // the libraries' table goes with the machine; their code stays loaded
  gameHooks().inputs = nullptr;
  activeMinimap = nullptr;  // the minimap itself stays for the process: the presenter's pointer stays good
  sif.spu2->output = nullptr;  // the samples go before the Sif
  audio.close();
}

void Machine::run() {
  const auto t0 = std::chrono::steady_clock::now();
  cpu.run(options.maxInstructions);
  const auto t1 = std::chrono::steady_clock::now();
  runSeconds = std::chrono::duration<double>(t1 - t0).count();
}
