#include "port/frame_callback.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include "common/format.h"
#include "common/utf8_path.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "gs/frame_bmp.h"
#include "gs/graphics.h"
#include "iop/audio_out.h"
#include "iop/sif.h"
#include "platform/file_replace.h"
#include "port/entry_table.h"
#include "port/frame_input.h"
#include "port/frame_pacer.h"
#include "port/game_window.h"
#include "port/recompiled_libraries.h"
#include "port/sample_profiler.h"
#include "port/settings.h"
#include "port/wav_store.h"

namespace {

// Two words of the game that together mark a door or loading transition:
// bit 15 of the first set while the second is 0.
constexpr u32 kTransitionFlagsWord = 0x00AED030;
constexpr u32 kTransitionFlag = 1u << 15;
constexpr u32 kTransitionClearWord = 0x00B06880;

constexpr double kNsPerSecond = 1e9;
constexpr double kNsPerMs = 1e6;
constexpr double kMsPerSecond = 1e3;
constexpr double kPerThousand = 1e3;

using ull = unsigned long long;  // the printf width of the 64-bit counters

u64 steadyNs() {
  return static_cast<u64>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The frame rate and where the time went since the last line: CPU
// milliseconds per frame of each busy thread, the VU1 unit's share, the GS
// thread's waits for its workers, primitives and waits for the graphics
// threads per frame.
void printStatistics(FrameContext& c, u64 frame) {
  Graphics& g = *c.graphics;
  FrameStatsBaseline& base = c.statsBaseline;
  if (!c.mainThread) c.mainThread = platform::currentThreadQueryHandle();
  if (!base.set) {
    base = {.set = true,
            .timeNs = steadyNs(),
            .mainCpuSeconds = platform::threadCpuSeconds(c.mainThread),
            .vu1ThreadCpuSeconds = platform::threadCpuSeconds(g.vu1Thread.handle()),
            .gsThreadCpuSeconds = platform::threadCpuSeconds(g.gsThread.handle())};
  }
  // This drain only makes the figures final: it is not one of the game's waits.
  const u64 waits = g.waitCount;
  g.drain();
  g.waitCount = waits;

  const FrameStatsBaseline now{.set = true,
                               .timeNs = steadyNs(),
                               .mainCpuSeconds = platform::threadCpuSeconds(c.mainThread),
                               .vu1ThreadCpuSeconds = platform::threadCpuSeconds(g.vu1Thread.handle()),
                               .gsThreadCpuSeconds = platform::threadCpuSeconds(g.gsThread.handle()),
                               .vu1BusyNs = g.vu1.busyNs,
                               .vu1Instructions = g.vu1.instructions,
                               .gsBackpressureNs = g.gs.backpressureTime,
                               .primitives = g.gs.primitiveCount,
                               .waits = waits};
  const double n = static_cast<double>(c.statsEvery);
  auto perFrame = [n](u64 later, u64 earlier) { return static_cast<double>(later - earlier) / n; };
  std::fprintf(c.out,
               "frames %llu: %.1f fps, CPU ms/frame: emulation %.1f, VU1 thread %.1f (VU1 %.1f, %.0fk instr), GS "
               "thread %.1f (waited for GS workers %.1f); %.0f primitives/frame; emulation waited for graphics %.1f "
               "times/frame\n",
               static_cast<ull>(frame), n / (static_cast<double>(now.timeNs - base.timeNs) / kNsPerSecond),
               (now.mainCpuSeconds - base.mainCpuSeconds) * kMsPerSecond / n,
               (now.vu1ThreadCpuSeconds - base.vu1ThreadCpuSeconds) * kMsPerSecond / n,
               perFrame(now.vu1BusyNs, base.vu1BusyNs) / kNsPerMs,
               perFrame(now.vu1Instructions, base.vu1Instructions) / kPerThousand,
               (now.gsThreadCpuSeconds - base.gsThreadCpuSeconds) * kMsPerSecond / n,
               perFrame(now.gsBackpressureNs, base.gsBackpressureNs) / kNsPerMs, perFrame(now.primitives, base.primitives),
               perFrame(now.waits, base.waits));
  std::fflush(c.out);
  base = now;
}

// The frame's sound: to the speakers unless it is a fast frame, to the --wav
// store always; nothing of it stays for the next frame.
void handOverSound(FrameContext& c, bool fastFrame) {
  if (c.samples == nullptr || c.samples->empty()) return;
  if (!c.headless && !fastFrame && c.audio != nullptr) c.audio->push(*c.samples);
  if (c.wav != nullptr && c.wav->append(*c.samples)) {
    std::fputs("the --wav file is full (its sizes are 32-bit): the sound from here on is not kept\n", c.out);
  }
  c.samples->clear();
}

void present(FrameContext& c, u32 width, u32 height) {
  if (c.window != nullptr) c.window->present(c.pixels, width, height);
}

// A dump frame is ended without a read-out; once the graphics threads are
// idle the displayed picture is captured, written and (window mode) shown.
void dumpFrame(FrameContext& c, u64 frame) {
  Graphics& g = *c.graphics;
  g.endFrame(false);
  g.drain();
  u32 width = 0, height = 0;
  if (!g.gs.captureFrame(c.pixels, width, height)) return;
  const std::filesystem::path path = c.framesFolder / frameDumpName(frame);
  std::error_code ec;
  if (!replaceFileContents(path, frameBmp(c.pixels, width, height), ec) && !c.dumpFailed) {
    // The player asked for these files: the first one that fails is said.
    c.dumpFailed = true;
    std::fprintf(c.out, "error: cannot write %s: %s\n", utf8FromPath(path).c_str(), ec.message().c_str());
  }
  present(c, width, height);
}

// Any other frame is read out by the graphics threads; in window mode a
// picture the CPU renderer published since the last one is shown.
void endAndPresent(FrameContext& c) {
  Graphics& g = *c.graphics;
  g.endFrame(!c.headless);
  if (c.headless) return;
  PublishedFrame& published = g.gs.published;
  u32 width = 0, height = 0;
  {
    const std::lock_guard lock(published.mutex);
    if (published.serial == c.lastSerial) return;
    c.lastSerial = published.serial;
    c.pixels = published.pixels;
    width = published.width;
    height = published.height;
  }
  present(c, width, height);
}

}  // namespace

bool isFastFrame(const FrameContext& c) {
  if (c.headless || !settings().fastLoading) return false;
  return (c.memory.read<u32>(kTransitionFlagsWord) & kTransitionFlag) != 0 &&
         c.memory.read<u32>(kTransitionClearWord) == 0;
}

std::string frameDumpName(u64 frame) { return text::format("frame{:05}.bmp", frame); }

void frameCallback(FrameContext& context) {
  Cpu& cpu = context.cpu;
  const u64 frame = context.memory.timers.frames;
  const bool fastFrame = isFastFrame(context);

  // IOP threads waiting for vblank wake, then the RPC servers' per-frame
  // hooks run (the pads write this frame's input).
  context.sif.vblank();

  // Once on, sampling stays on to the end of the run.
  if (frame >= context.sampleFrom) samplingActive().store(true);

  if (context.statsEvery != 0 && frame % context.statsEvery == 0 && context.graphics != nullptr) {
    printStatistics(context, frame);
  }

  handOverSound(context, fastFrame);

  // The limit only stores the reason: the run ends at the run loop's next
  // check, so this frame's remaining work still happens.
  if (context.stopFrame != 0 && frame >= context.stopFrame) {
    cpu.halt(StopReason::kLimit, text::format("frame {}", frame));
  }

  std::vector<rc::Entry> entries;
  if (context.libraries != nullptr && frame % kPickupEveryFrames == 0 && context.libraries->loadReadyLibraries(entries)) {
    const size_t stored = fillLateEntries(cpu, context.segments, entries);
    std::fprintf(context.out, "frame %llu: %zu more recompiled entry points\n", static_cast<ull>(frame), stored);
  }

  // From this frame on, the calls and the profile samples counted are those
  // of the frames that follow (e.g. past the start-up and the menus).
  if (context.callsFrom != 0 && frame == context.callsFrom) {
    cpu.callCounts.clear();
    cpu.firstCalls.clear();
    if (cpu.profile != nullptr) cpu.profile->clear();
  }

  // The input the game hooks read during this frame and the pads hand the
  // game at the next vblank.
  if (context.input != nullptr) context.input->frame(frame, context.sif.liveInput);

  // The frame's graphics work is queued; the emulation stays at most one
  // frame ahead of the GS thread.
  if (context.graphics != nullptr) {
    const bool dump = context.dumpEvery != 0 && frame >= context.dumpFrom && frame % context.dumpEvery == 0;
    if (dump) {
      dumpFrame(context, frame);
    } else {
      endAndPresent(context);
    }
  }
  if (context.headless) return;

  if (context.minimap) context.minimap();

  // The window's messages: hot keys, the options window, and the player
  // closing it, which ends the run unless something else ended it first.
  if (context.window != nullptr) {
    context.window->pumpMessages();
    if (context.window->gone()) context.window = nullptr;
  }
  if (context.window == nullptr) cpu.halt(StopReason::kGameExited, "window closed");

  if (context.pacer != nullptr) context.pacer->pace(context.memory.timers.cycles, fastFrame);
}
