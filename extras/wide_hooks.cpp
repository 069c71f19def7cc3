// The hooks of the 16:9 picture: the frame counter, the UI-layer chain, the
// projection's aspect and the arguments of the screen-size calls.
#include <bit>

#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "gs/graphics.h"

namespace {

// Where the game keeps the DMA chain of its UI layer: the tag that starts it
// and the one that ends it.
constexpr u32 kUiLayerChainStart = 0xADF230;
constexpr u32 kUiLayerChainEnd = 0xADF240;
// The first calls after a frame-counter change draw the UI layer; a later one
// in the same frame is something else.
constexpr s32 kUiLayerCallsPerFrame = 3;

// The projection's second float argument is its aspect: (4/3) / (16/9).
constexpr int kAspectRegister = 13;
constexpr float kWideAspectScale = 0.75f;

// hookWideArgs: the two callers the 16:9 picture changes. The first asks for
// a 4:3 adjustment that must not happen; the second passes the screen size.
constexpr u32 kSkippedCallReturn = 0x4448D8;
constexpr u32 kScreenSizeCallReturn = 0x776728;
constexpr int kA1 = 5;
constexpr int kA3 = 7;
constexpr int kRa = 31;
constexpr u64 kWideScreenA1 = 0x6D80;
constexpr u64 kWideScreenA3 = 0x2380;

}  // namespace

u32 hookFrameCount(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  ++hooks.gameFrameCounter;
  return runGameFunction(hooks.savedFrameCount, cpu, entry);
}

u32 hookUiLayerChain(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  if (hooks.gameFrameCounter != hooks.uiLayerLastFrame) {
    hooks.uiLayerRepeatCount = 0;
  } else if (hooks.uiLayerRepeatCount < GameHooks::kUiLayerRepeatStart) {
    // Counted no further than its start: past the third call only "many" matters.
    ++hooks.uiLayerRepeatCount;
  }
  hooks.uiLayerLastFrame = hooks.gameFrameCounter;
  const u32 start = cpu.mem.read<u32>(kUiLayerChainStart);
  const u32 end = cpu.mem.read<u32>(kUiLayerChainEnd);
  if (cpu.mem.graphics != nullptr) {
    cpu.mem.graphics->setUiLayerChain(start, end, hooks.uiLayerRepeatCount < kUiLayerCallsPerFrame);
  }
  return runGameFunction(hooks.savedUiLayerChain, cpu, entry);
}

u32 hookWideProjection(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  if (hooks.wideScreen()) cpu.s.fpr[kAspectRegister] *= kWideAspectScale;
  return runGameFunction(hooks.savedWideProjection, cpu, entry);
}

u32 hookWideArgs(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  if (hooks.wideScreen()) {
    const u32 ra = static_cast<u32>(cpu.s.gpr[kRa].ud[0]);
    if (ra == kSkippedCallReturn) {
      // Straight back to the caller: the function does not run, v0 stays.
      cpu.s.pc = ra;
      cpu.s.npc = ra + 4;
      return ra;
    }
    if (ra == kScreenSizeCallReturn) {
      cpu.s.gpr[kA1].ud[0] = kWideScreenA1;
      cpu.s.gpr[kA3].ud[0] = kWideScreenA3;
    }
  }
  return runGameFunction(hooks.savedWideArgs, cpu, entry);
}
