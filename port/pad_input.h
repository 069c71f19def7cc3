#pragma once
// The PC's keyboard, mouse buttons, mouse motion and game controller as the
// one PS2 controller the game reads. Key and mouse-button changes of the game
// window rebuild a keyboard pad from the keyboard bindings; once per frame
// pollPad merges it with the controller and adds the camera turn of the mouse.
#include <array>
#include <atomic>
#include <functional>

#include "common/input_state.h"
#include "common/types.h"
#include "platform/controller.h"

struct Settings;

// Reads the controller; false when none answers (platform::readController, or
// a fake in tests).
using ControllerReader = std::function<bool(platform::ControllerState&)>;

// XInput's dead zones of the thumbsticks, on the -32768 to 32767 scale.
inline constexpr s16 kLeftThumbDeadZone = 7849;
inline constexpr s16 kRightThumbDeadZone = 8689;
// A trigger above this value (0 to 255) counts as pressed, as in XInput.
inline constexpr u8 kTriggerThreshold = 30;

// One stick in the XInput scale (up positive) as the PS2's two stick bytes (0
// up or left, 128 centre, 255 down or right): centred inside the dead zone,
// full deflection from 0.85 of the travel, the circle stretched onto the square.
void stickToByte(s16 x, s16 y, s16 deadZone, u8& outX, u8& outY);

// The controller's button word with the two triggers folded into the bits
// XInput leaves free: left 0x0400, right 0x0800.
u16 foldedButtons(const platform::ControllerState& state);

class PadInput {
public:
  static constexpr int kKeyCodes = 256;

  // Reads the bindings and mouse options of `settings` whenever it needs them.
  PadInput(const Settings& settings, ControllerReader readController);

  // A key or mouse button (Windows virtual-key code) went down or up; codes
  // outside 0 to 255 change nothing.
  void setKeyState(int code, bool down);
  // Every key up and the keyboard pad neutral: the window lost the keyboard.
  void releaseAllKeys();
  // Raw relative motion while the mouse is captured; any thread.
  void addMouseMotion(s32 dx, s32 dy);

  // The frame's input: the keyboard pad merged with the controller, plus the
  // mouse camera.
  void pollPad(InputState& liveInput);
  // Takes the mouse motion gathered since the last call and, with the mouse
  // camera on, writes it to r's camera changes.
  void mouseToCamera(InputState& r);
  // The folded buttons of the controller; 0 when none answers.
  u16 readPadButtons();

  std::array<u8, kKeyCodes> keyStates{};  // 1 while the key is down
  InputState keyboardPad;                 // from keyStates; camera changes stay 0
  std::atomic<s32> mouseDeltaX{0};
  std::atomic<s32> mouseDeltaY{0};

private:
  const Settings& settings_;
  ControllerReader readController_;
};
