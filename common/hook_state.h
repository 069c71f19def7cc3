#pragma once
// What the game hooks read of one run: the gameplay switches, fixed before
// the run starts, the camera turn the mouse gave since the mouse-camera hook
// last took it, the frame's input and the 16:9 switch. The program points
// the hooks at one of these before the run.
#include "common/input_state.h"
#include "common/types.h"

// Radians of camera turn gathered by the per-frame callback; the mouse-camera
// hook reads both totals and sets all three fields to 0.
struct MouseCameraTotals {
  float yaw = 0;
  float pitch = 0;
  s32 frames = 0;  // frames since the hook last took the totals
};

struct GameHookState {
  bool attackTurnEnabled = false;  // attacks turn to the locked-on enemy
  bool sprintEnabled = false;      // L3 switches the faster run
  MouseCameraTotals mouseCamera;
  const InputState* liveInput = nullptr;  // the current frame's input; null: none
  bool (*isWideScreen)() = nullptr;       // asked at every call (it may change); null: 4:3
};
