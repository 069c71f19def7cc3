#pragma once
// A controller state made of pressed buttons and stick directions, as input
// scripts, replays and the keyboard give them: no half-pressed button and no
// stick between its centre and its edge.
#include "common/input_state.h"
#include "common/types.h"

// The stick directions: the 8 stick actions in action order.
namespace stick_direction {
inline constexpr u8 kLeftUp = 0x01;
inline constexpr u8 kLeftDown = 0x02;
inline constexpr u8 kLeftLeft = 0x04;
inline constexpr u8 kLeftRight = 0x08;
inline constexpr u8 kRightUp = 0x10;
inline constexpr u8 kRightDown = 0x20;
inline constexpr u8 kRightLeft = 0x40;
inline constexpr u8 kRightRight = 0x80;
}  // namespace stick_direction

// out's buttons = `buttons` with pressure 255 for each pressed button that has
// a pressure byte (0 for the others); each stick byte 0 with its up or left
// direction, else 255 with its down or right one, else centred.
void padStateFromMask(PadState& out, u16 buttons, u8 directions);
