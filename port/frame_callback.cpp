#include "port/frame_callback.h"

#include "ee/cpu.h"
#include "common/format.h"
#include "ee/memory.h"
#include "gs/graphics.h"
#include "iop/audio_out.h"
#include "iop/sif.h"
#include "port/entry_table.h"
#include "port/frame_input.h"
#include "port/recompiled_libraries.h"
#include "port/sample_profiler.h"

#include <cstdio>
#include <vector>

void frameCallback(FrameContext& context) {
  Cpu& cpu = context.cpu;
  const u64 frame = context.memory.timers.frames;

  // IOP threads waiting for vblank wake, then the RPC servers' per-frame
  // hooks run (the pads write this frame's input).
  context.sif.vblank();

  // Once on, sampling stays on to the end of the run.
  if (frame >= context.sampleFrom) samplingActive().store(true);

  // The frame's sound goes to the speakers in window mode; nothing of it
  // stays for the next frame.
  if (context.samples != nullptr && !context.samples->empty()) {
    if (!context.headless && context.audio != nullptr) context.audio->push(*context.samples);
    context.samples->clear();
  }

  // The limit only stores the reason: the run ends at the run loop's next
  // check, so this frame's remaining work still happens.
  if (context.stopFrame != 0 && frame >= context.stopFrame) {
    cpu.halt(StopReason::kLimit, text::format("frame {}", frame));
  }

  // From this frame on, the calls and the profile samples counted are those
  // of the frames that follow (e.g. past the start-up and the menus).
  if (context.callsFrom != 0 && frame == context.callsFrom) {
    cpu.callCounts.clear();
    cpu.firstCalls.clear();
    if (cpu.profile != nullptr) cpu.profile->clear();
  }

  std::vector<rc::Entry> entries;
  if (context.libraries != nullptr && frame % kPickupEveryFrames == 0 && context.libraries->loadReadyLibraries(entries)) {
    const size_t stored = fillLateEntries(cpu, context.segments, entries);
    std::printf("frame %llu: %zu more recompiled entry points\n", static_cast<unsigned long long>(frame), stored);
  }

  // The input the game hooks read during this frame and the pads hand the
  // game at the next vblank.
  if (context.input != nullptr) context.input->frame(frame, context.sif.liveInput);

  // The frame's graphics work is queued; the emulation stays at most one
  // frame ahead of the GS thread. Headless runs show nothing.
  if (context.graphics != nullptr) context.graphics->endFrame(!context.headless);
}
