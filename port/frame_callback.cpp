#include "port/frame_callback.h"

#include "ee/cpu.h"
#include "common/format.h"
#include "ee/memory.h"
#include "iop/sif.h"
#include "port/sample_profiler.h"

void frameCallback(FrameContext& context) {
  Cpu& cpu = context.cpu;
  const u64 frame = context.memory.timers.frames;

  // IOP threads waiting for vblank wake, then the RPC servers' per-frame
  // hooks run (the pads write this frame's input).
  context.sif.vblank();

  // Once on, sampling stays on to the end of the run.
  if (frame >= context.sampleFrom) samplingActive().store(true);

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
}
