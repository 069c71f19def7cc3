#pragma once
// The player's game controller, read in the XInput layout on every system: the
// Windows back end asks XInput for controller 0, the Linux one SDL's game
// controller API for the first controller it opens.
#include "common/types.h"

namespace platform {

struct ControllerState {
  // XInput button bits: d-pad up 0x0001, down 0x0002, left 0x0004, right
  // 0x0008, start 0x0010, back 0x0020, thumbs 0x0040 and 0x0080, shoulders
  // 0x0100 and 0x0200, A 0x1000, B 0x2000, X 0x4000, Y 0x8000.
  u16 buttons = 0;
  u8 leftTrigger = 0;  // 0 released to 255 fully pulled
  u8 rightTrigger = 0;
  // -32768 to 32767; up and right are positive.
  s16 thumbLX = 0;
  s16 thumbLY = 0;
  s16 thumbRX = 0;
  s16 thumbRY = 0;
};

// The state of the controller; false, with `state` untouched, when none
// answers. Main thread.
bool readController(ControllerState& state);

}  // namespace platform
