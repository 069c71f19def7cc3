/*
 * Copies the state of the first XInput controller into ControllerState, and returns false when it
 * is not connected or cannot be read.
 */
#include "platform/controller.h"

#include <windows.h>
#include <xinput.h>

namespace platform {

bool readController(ControllerState& state) {
  XINPUT_STATE xinput{};
  if (XInputGetState(0, &xinput) != ERROR_SUCCESS) return false;
  const XINPUT_GAMEPAD& pad = xinput.Gamepad;
  state = {pad.wButtons, pad.bLeftTrigger, pad.bRightTrigger, pad.sThumbLX, pad.sThumbLY, pad.sThumbRX, pad.sThumbRY};
  return true;
}

}  // namespace platform
