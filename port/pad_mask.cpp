#include "port/pad_mask.h"

#include <cstddef>

namespace {

constexpr u8 kStickLow = 0;    // up or left
constexpr u8 kStickHigh = 255;  // down or right
constexpr u8 kPressed = 255;

// Up and left win over down and right when both are held.
u8 stickByte(u8 directions, u8 low, u8 high) {
  if ((directions & low) != 0) return kStickLow;
  if ((directions & high) != 0) return kStickHigh;
  return PadState::kStickCentre;
}

}  // namespace

void padStateFromMask(PadState& out, u16 buttons, u8 directions) {
  using namespace stick_direction;
  out.buttons = buttons;
  for (int i = 0; i < PadState::kPressures; ++i) {
    out.pressures[std::size_t(i)] = (buttons & PadState::kPressureButtons[std::size_t(i)]) != 0 ? kPressed : 0;
  }
  out.leftX = stickByte(directions, kLeftLeft, kLeftRight);
  out.leftY = stickByte(directions, kLeftUp, kLeftDown);
  out.rightX = stickByte(directions, kRightLeft, kRightRight);
  out.rightY = stickByte(directions, kRightUp, kRightDown);
}
