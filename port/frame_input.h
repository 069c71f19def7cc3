#pragma once
// The input part of the per-frame callback: the frame's input from the input
// script, the replay or the live devices; the recording's line; the camera
// turn gathered for the mouse-camera hook.
#include <span>
#include <vector>

#include "common/hook_state.h"
#include "common/input_state.h"
#include "common/types.h"
#include "port/input_recording.h"
#include "port/input_script.h"
#include "port/replay.h"

class PadInput;

class FrameInput {
public:
  explicit FrameInput(GameHookState& hooks) : hooks_(hooks) {}

  // Frame e: sets `liveInput`, records it, and moves its camera turn into the
  // hooks' totals (liveInput's camera changes are 0 afterwards).
  void frame(u64 e, InputState& liveInput);

  std::span<const InputScriptItem> script;  // --input; wins over the replay and the live devices
  std::vector<ReplayRecord> replay;         // --replay
  size_t replayCursor = 0;                  // the next record to apply
  PadInput* live = nullptr;                 // window mode: keyboard, mouse and controller
  InputRecorder recorder;                   // open while a window-mode run is recorded

private:
  void takeInput(u64 e, InputState& liveInput);
  void gatherCamera(InputState& liveInput);

  GameHookState& hooks_;
};
