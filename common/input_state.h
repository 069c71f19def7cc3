#pragma once
// One PS2 controller's state and one frame's input, as the port's input
// produces them and the pad server and the game hooks read them.
#include <array>

#include "common/types.h"

struct PadState {
  // Button bits (set = pressed), from bit 0.
  static constexpr u16 kSelect = 1u << 0;
  static constexpr u16 kL3 = 1u << 1;
  static constexpr u16 kR3 = 1u << 2;
  static constexpr u16 kStart = 1u << 3;
  static constexpr u16 kUp = 1u << 4;
  static constexpr u16 kRight = 1u << 5;
  static constexpr u16 kDown = 1u << 6;
  static constexpr u16 kLeft = 1u << 7;
  static constexpr u16 kL2 = 1u << 8;
  static constexpr u16 kR2 = 1u << 9;
  static constexpr u16 kL1 = 1u << 10;
  static constexpr u16 kR1 = 1u << 11;
  static constexpr u16 kTriangle = 1u << 12;
  static constexpr u16 kCircle = 1u << 13;
  static constexpr u16 kCross = 1u << 14;
  static constexpr u16 kSquare = 1u << 15;
  static constexpr u8 kStickCentre = 128;
  static constexpr int kPressures = 12;
  // The button of each pressure byte, in the bytes' order.
  static constexpr std::array<u16, kPressures> kPressureButtons = {kRight,    kLeft,   kUp,    kDown, kTriangle, kCircle,
                                                                   kCross,    kSquare, kL1,    kR1,   kL2,       kR2};

  u16 buttons = 0;
  u8 rightX = kStickCentre;  // 0 left, 255 right
  u8 rightY = kStickCentre;  // 0 up, 255 down
  u8 leftX = kStickCentre;
  u8 leftY = kStickCentre;
  // 255 pressed, 0 released: right, left, up, down, triangle, circle, cross,
  // square, L1, R1, L2, R2.
  std::array<u8, kPressures> pressures{};
};
static_assert(sizeof(PadState) == 18);

// The input of one frame: the controller, then the camera turn the mouse
// asked for, in radians.
struct InputState {
  PadState pad;
  float yawDelta = 0;
  float pitchDelta = 0;
};
