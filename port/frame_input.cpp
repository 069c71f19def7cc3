#include "port/frame_input.h"

#include <algorithm>

#include "port/pad_input.h"
#include "port/pad_mask.h"

namespace {

// Camera turns older than this many frames that the hook has not taken are
// dropped rather than added to.
constexpr s32 kCameraFramesKept = 2;

}  // namespace

void FrameInput::frame(u64 e, InputState& liveInput) {
  takeInput(e, liveInput);
  recorder.recordFrame(e, liveInput);
  gatherCamera(liveInput);
}

void FrameInput::takeInput(u64 e, InputState& liveInput) {
  if (!script.empty()) {
    u16 buttons = 0;
    u8 directions = 0;
    for (const InputScriptItem& item : script) {
      if (item.first <= e && e <= item.last) {
        buttons |= item.buttons;
        directions |= item.directions;
      }
    }
    padStateFromMask(liveInput.pad, buttons, directions);
  } else if (!replay.empty()) {
    // Records are applied in file order; a frame without one keeps the pad of
    // the last applied.
    while (replayCursor < replay.size() && replay[replayCursor].frame <= e) liveInput = replay[replayCursor++].input;
  } else if (live != nullptr) {
    live->pollPad(liveInput);
  }
  // Headless without a script or a replay the input stays as it was.
}

void FrameInput::gatherCamera(InputState& liveInput) {
  MouseCameraTotals& totals = hooks_.mouseCamera;
  // Counted no further than the test needs, so that a run whose hook never
  // takes the totals cannot overflow it.
  totals.frames = std::min(totals.frames, kCameraFramesKept) + 1;
  if (totals.frames > kCameraFramesKept) {
    totals.yaw = liveInput.yawDelta;
    totals.pitch = liveInput.pitchDelta;
  } else {
    totals.yaw += liveInput.yawDelta;
    totals.pitch += liveInput.pitchDelta;
  }
  liveInput.yawDelta = 0;
  liveInput.pitchDelta = 0;
}
