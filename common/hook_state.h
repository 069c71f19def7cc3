#pragma once
// What the game hooks read of one run besides the frame's input: the gameplay
// switches, fixed before the run starts, and the camera turn the mouse gave
// since the mouse-camera hook last took it.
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
};
