// Keyboard, mouse and controller as the PS2 controller: the stick mapping, the
// keyboard pad and the merge with a controller (a fake one here).
#include "port/pad_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "port/control_names.h"
#include "port/settings.h"
#include "support/reference_tools.h"
#include "support/virtual_controller.h"

namespace {

struct StickCase {
  s16 x, y, deadZone;
  u8 byteX, byteY;
};

TEST(StickToByte, KnownPositions) {
  const StickCase cases[] = {
      // 0.6 of the travel straight up: t = (0.6 - 0.2395) / (0.85 - 0.2395).
      {0, 19660, kLeftThumbDeadZone, 128, 52},
      {0, -19660, kLeftThumbDeadZone, 128, 203},
      {32767, 32767, kLeftThumbDeadZone, 255, 0},    // up-right corner reaches the square's corner
      {-32768, -32768, kRightThumbDeadZone, 0, 255},  // down-left
      {7000, 0, kLeftThumbDeadZone, 128, 128},       // inside the dead zone
      {5000, -5000, kLeftThumbDeadZone, 128, 128},
      {8000, 0, kRightThumbDeadZone, 128, 128},
      {-32768, 0, kLeftThumbDeadZone, 0, 128},       // beyond -32767: clamped
      {32767, 0, kLeftThumbDeadZone, 255, 128},
      {0, 0, 0, 128, 128},
  };
  for (const StickCase& c : cases) {
    // Both bytes start at 1, a value no case expects, so a call that leaves a byte unwritten fails
    // instead of passing by chance.
    u8 x = 1, y = 1;
    stickToByte(c.x, c.y, c.deadZone, x, y);
    EXPECT_EQ(x, c.byteX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.byteY) << c.x << "," << c.y;
  }
}

TEST(StickToByte, DegenerateDeadZonesGiveBytesWithoutFault) {
  // A dead zone at the full-deflection radius divides by zero; a negative one
  // leaves the centre outside it. Neither is XInput's, but both are s16 values
  // (the sanitizer's build checks the conversions to bytes).
  for (s16 zone : {s16{27852}, s16{-1}, s16{-32768}, s16{32767}}) {
    u8 x = 0, y = 0;
    // The extreme positions only have to run without a fault. Their bytes are overwritten by the
    // next call and never checked.
    for (s16 v : {s16{30000}, s16{-32768}}) stickToByte(v, v, zone, x, y);
    // The centre must still give 128, 128 even when the zone is -1 or -32768, where the centre
    // lies outside the zone.
    stickToByte(0, 0, zone, x, y);
    EXPECT_EQ(x, 128) << zone;
    EXPECT_EQ(y, 128) << zone;
  }
}

// Every position of the python model's grid gives the same two bytes.
TEST(StickToByte, AgreesWithASecondModelOnAGrid) {
  // Both names are macros: the directory one is joined to a string literal. The script's output is
  // read as whitespace-separated records of five integers.
  const std::string output = testing_support::commandOutput(std::string(VELMIRE_PYTHON) + " " +
                                                            VELMIRE_PORT_REFERENCE_DIR "/stick_to_byte.py");
  std::istringstream lines(output);
  int x, y, zone, bx, by;
  int compared = 0, differing = 0;
  // The loop stops at the end of the output or at the first record that does not parse. A failed
  // or cut-short script therefore shows up as a low count at the checks below.
  while (lines >> x >> y >> zone >> bx >> by) {
    u8 ox = 0, oy = 0;
    stickToByte(static_cast<s16>(x), static_cast<s16>(y), static_cast<s16>(zone), ox, oy);
    ++compared;
    if (ox != bx || oy != by) {
      // Every mismatch is counted, but only the first ten are reported, which keeps a wholesale
      // disagreement readable.
      if (++differing <= 10) ADD_FAILURE() << x << "," << y << " zone " << zone << ": " << int(ox) << "," << int(oy)
                                           << ", the model says " << bx << "," << by;
    }
  }
  // 101 x 101 + 36 = 10237 positions, twice over, is 20474 records. An empty output would
  // otherwise pass with differing at 0.
  EXPECT_EQ(compared, 2 * (101 * 101 + 36));
  EXPECT_EQ(differing, 0);
}

// A controller the test holds in its hands.
struct FakeController {
  bool connected = true;
  platform::ControllerState state;
  ControllerReader reader() {
    return [this](platform::ControllerState& out) {
      // A disconnected controller returns false and leaves the caller's state untouched.
      if (!connected) return false;
      out = state;
      return true;
    };
  }
};

struct PadBench {
  Settings settings;
  FakeController controller;
  // Members are built in declaration order, so settings and controller exist before input takes a
  // reference to settings and a reader that captures the controller. The reader holds this, so it
  // must not outlive the bench.
  PadInput input{settings, controller.reader()};

  InputState poll() {
    InputState live;
    // A poll that skipped writing the deltas would leave 99 here. That makes the tests expecting
    // 0.0 meaningful.
    live.yawDelta = 99;  // overwritten by every poll
    input.pollPad(live);
    return live;
  }
};

// Index of a button's pressure byte.
size_t pressureOf(u16 button) {
  // A button missing from the list also gives 0, which is the first entry's index.
  for (size_t i = 0; i < PadState::kPressureButtons.size(); ++i)
    if (PadState::kPressureButtons[i] == button) return i;
  return 0;
}

TEST(PadInput, WithoutAControllerTheKeyboardAndMouseMakeTheInput) {
  PadBench b;
  b.controller.connected = false;
  b.input.setKeyState(vk::kSpace, true);  // cross
  b.input.setKeyState('W', true);         // left stick up
  b.input.addMouseMotion(10, 0);
  const InputState live = b.poll();
  EXPECT_EQ(live.pad.buttons, PadState::kCross);
  EXPECT_EQ(live.pad.leftY, 0);
  EXPECT_EQ(live.pad.leftX, 128);
  EXPECT_EQ(live.pad.pressures[pressureOf(PadState::kCross)], 255);
  EXPECT_GT(live.yawDelta, 0.0f);
  EXPECT_EQ(live.pitchDelta, 0.0f);
  // This gives 0 although the space bar holds cross: keyboard keys do not reach it, and there is
  // no controller.
  EXPECT_EQ(b.input.readPadButtons(), 0);
}

TEST(PadInput, AKeyAndAButtonOnOneActionBothPressIt) {
  PadBench b;
  // Default bindings: cross is the space bar and A.
  b.input.setKeyState(vk::kSpace, true);
  b.controller.state.buttons = pad_button::kA;
  // The key and the button are OR'd, so either source alone keeps the action pressed, as the next
  // steps show.
  EXPECT_EQ(b.poll().pad.buttons, PadState::kCross);
  b.input.setKeyState(vk::kSpace, false);
  EXPECT_EQ(b.poll().pad.buttons, PadState::kCross) << "the button still holds it";
  b.input.setKeyState(vk::kSpace, true);
  b.controller.state.buttons = 0;
  EXPECT_EQ(b.poll().pad.buttons, PadState::kCross) << "the key still holds it";
  b.input.setKeyState(vk::kSpace, false);
  EXPECT_EQ(b.poll().pad.buttons, 0);
}

TEST(PadInput, AStickInsideItsDeadZoneKeepsTheKeysOutsideReplacesThem) {
  PadBench b;
  b.input.setKeyState('W', true);  // left stick up
  b.input.setKeyState('J', true);  // right stick left
  b.controller.state.thumbLX = 7000;  // inside the left dead zone
  b.controller.state.thumbRY = -8600;  // inside the right one
  // Inside its dead zone a stick leaves both of its bytes to the keys: W still gives leftY 0 and J
  // gives rightX 0.
  InputState live = b.poll();
  EXPECT_EQ(live.pad.leftX, 128);
  EXPECT_EQ(live.pad.leftY, 0);
  EXPECT_EQ(live.pad.rightX, 0);
  EXPECT_EQ(live.pad.rightY, 128);
  b.controller.state.thumbLX = 32767;  // full right: both bytes come from the stick
  b.controller.state.thumbRY = -32768;  // full down
  // Outside the dead zone the stick replaces both bytes of that stick. leftY returns to 128 and
  // rightX to 128 although W and J are still held.
  live = b.poll();
  EXPECT_EQ(live.pad.leftX, 255);
  EXPECT_EQ(live.pad.leftY, 128);
  EXPECT_EQ(live.pad.rightX, 128);
  EXPECT_EQ(live.pad.rightY, 255);
}

TEST(PadInput, ATriggerAbove30IsPressedWithFullPressureAndNothingElseHasPressure) {
  PadBench b;
  b.controller.state.leftTrigger = 30;
  b.controller.state.rightTrigger = 31;
  b.controller.state.buttons = pad_button::kLeftTrigger;  // XInput's own bit there is ignored
  const InputState live = b.poll();
  EXPECT_EQ(live.pad.buttons, PadState::kR2) << "L2 at 30 is released, R2 at 31 pressed";
  for (size_t i = 0; i < PadState::kPressureButtons.size(); ++i) {
    // Pressure is all or nothing: a trigger at 31 already gives 255, not a value scaled to its
    // travel.
    EXPECT_EQ(live.pad.pressures[i], PadState::kPressureButtons[i] == PadState::kR2 ? 255 : 0) << i;
  }
  // The right trigger bit comes from the trigger value, and the left one is dropped with the rest
  // of the button word.
  EXPECT_EQ(b.input.readPadButtons(), pad_button::kRightTrigger);
}

TEST(PadInput, EveryBoundControllerButtonPressesItsAction) {
  PadBench b;
  for (int action = 0; action < kButtonActionCount; ++action) {
    b.controller.state = {};
    const u16 mask = b.settings.padButtonMasks[size_t(action)];
    // Trigger actions are pressed through their axis, because a trigger's bit in the button word
    // is ignored. Every other action gets its mask in the button word.
    if (mask == pad_button::kLeftTrigger) b.controller.state.leftTrigger = 255;
    else if (mask == pad_button::kRightTrigger) b.controller.state.rightTrigger = 255;
    else b.controller.state.buttons = mask;
    // Exactly bit 1 << action must be set, so action indices follow PadState's bit order and no
    // default mask presses a second action.
    EXPECT_EQ(b.poll().pad.buttons, 1u << action) << controlActions[size_t(action)].iniKey;
  }
}

TEST(PadInput, WithTheMouseCameraOffMotionIsThrownAway) {
  PadBench b;
  b.settings.mouseCamera = false;
  b.input.addMouseMotion(100, -40);
  InputState live = b.poll();
  EXPECT_EQ(live.yawDelta, 0.0f) << "the keyboard pad's camera changes";
  EXPECT_EQ(live.pitchDelta, 0.0f);
  b.settings.mouseCamera = true;
  // Motion added while the mouse camera was off is dropped, not held, so turning the camera back
  // on shows none of it.
  live = b.poll();
  EXPECT_EQ(live.yawDelta, 0.0f) << "nothing reaches a later frame";
  EXPECT_EQ(live.pitchDelta, 0.0f);
}

TEST(PadInput, MouseCameraSensitivityAndDirections) {
  PadBench b;
  const float five = 5.0f * 0.015f * 3.1415927f / 180.0f;  // in float, in this order
  b.input.addMouseMotion(1, 1);
  InputState live = b.poll();
  EXPECT_EQ(live.yawDelta, five);
  EXPECT_EQ(live.pitchDelta, -five) << "the mouse pulled back (+y) looks down";
  EXPECT_NEAR(live.yawDelta, 0.001309, 0.000001);
  b.settings.invertVertical = true;
  b.input.addMouseMotion(-3, 2);
  // With inversion, +y looks up: pitch becomes +2 x five, and yaw -3 x five still follows x.
  live = b.poll();
  EXPECT_EQ(live.yawDelta, -3.0f * five);
  EXPECT_EQ(live.pitchDelta, 2.0f * five);
  b.settings.invertVertical = false;

  struct Sensitivity {
    int setting, actsAs;
  };
  // The setting acts as if clamped to 1..10. 0 and -7 act as 1, and 11 acts as 10.
  for (const Sensitivity s : {Sensitivity{0, 1}, Sensitivity{-7, 1}, Sensitivity{11, 10}, Sensitivity{10, 10}}) {
    b.settings.mouseSensitivity = s.setting;
    b.input.addMouseMotion(1, 0);
    EXPECT_EQ(b.poll().yawDelta, float(s.actsAs) * 0.015f * 3.1415927f / 180.0f) << s.setting;
  }
  // The extreme count negates without overflow.
  b.settings.mouseSensitivity = 1;
  b.input.mouseDeltaY = -2147483647 - 1;
  // Setting the field directly reaches a count no single motion event would give. A positive pitch
  // shows the most negative int was negated correctly.
  EXPECT_GT(b.poll().pitchDelta, 0.0f);
}

TEST(PadInputKeys, OneKeyOnTwoActionsPressesBoth) {
  PadBench b;
  b.settings.keyboardKeys[14] = 'Z';  // cross
  b.settings.keyboardKeys[16] = 'Z';  // left stick up
  b.input.setKeyState('Z', true);
  // The keyboard pad is rebuilt inside setKeyState, so no poll is needed to see the key's effect.
  EXPECT_EQ(b.input.keyboardPad.pad.buttons, PadState::kCross);
  EXPECT_EQ(b.input.keyboardPad.pad.leftY, 0);
  EXPECT_EQ(b.input.keyboardPad.pad.pressures[pressureOf(PadState::kCross)], 255);
}

TEST(PadInputKeys, ABindingChangedWhileHeldKeepsItsEffectUntilTheNextChange) {
  PadBench b;
  b.input.setKeyState('Q', true);  // L1
  b.settings.keyboardKeys[10] = 'R';
  EXPECT_EQ(b.input.keyboardPad.pad.buttons, PadState::kL1);
  // X is unbound, but the key change rebuilds the pad from the new bindings. Q no longer maps to
  // anything and R is not held, so L1 drops.
  b.input.setKeyState('X', true);  // any change rebuilds the pad
  EXPECT_EQ(b.input.keyboardPad.pad.buttons, 0);
}

TEST(PadInputKeys, CodesOutside0To255ChangeNothing) {
  PadBench b;
  b.input.setKeyState(vk::kSpace, true);
  const PadState before = b.input.keyboardPad.pad;
  const auto keys = b.input.keyStates;
  for (int code : {-1, 256, -2147483647 - 1, 2147483647}) {
    b.input.setKeyState(code, false);
    // The key table must be unchanged and nothing may be written outside it.
    EXPECT_EQ(b.input.keyStates, keys) << code;
    EXPECT_EQ(b.input.keyboardPad.pad.buttons, before.buttons) << code;
  }
  // 255 is the highest code accepted.
  b.input.setKeyState(255, true);
  EXPECT_EQ(b.input.keyStates[255], 1);
}

TEST(PadInputKeys, ReleasingAllKeysLeavesANeutralPad) {
  PadBench b;
  b.input.setKeyState('W', true);
  b.input.setKeyState(vk::kLeftButton, true);
  // The mouse button is cleared along with the keys.
  b.input.releaseAllKeys();
  EXPECT_EQ(b.input.keyboardPad.pad.buttons, 0);
  EXPECT_EQ(b.input.keyboardPad.pad.leftY, 128);
  EXPECT_EQ(b.input.keyStates['W'], 0);
  b.input.setKeyState('S', true);
  // releaseAllKeys cleared W's state as well as the pad, so a later key change does not bring W's
  // up back. S alone gives 255.
  EXPECT_EQ(b.input.keyboardPad.pad.leftY, 255) << "W stays up";
}

// The system's own controller API (SDL's virtual controller here) as the
// program reads it.
TEST(PadInput, AVirtualControllerReachesThePad) {
  testing_support::VirtualController controller;
  Settings settings;
  // The reader here is the platform's own, reading SDL's virtual controller instead of a fake.
  PadInput input(settings, platform::readController);
  controller.button(SDL_CONTROLLER_BUTTON_A, true);
  controller.button(SDL_CONTROLLER_BUTTON_Y, true);
  controller.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  controller.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  controller.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  controller.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  // A negative SDL Y axis is up and maps to byte 0, the same as XInput's positive up.
  controller.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // SDL's up
  controller.axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  InputState live;
  input.pollPad(live);
  EXPECT_EQ(live.pad.buttons, PadState::kCross | PadState::kTriangle | PadState::kLeft | PadState::kL1 |
                                  PadState::kR1 | PadState::kL2);
  EXPECT_EQ(live.pad.leftX, 128);
  EXPECT_EQ(live.pad.leftY, 0);
  EXPECT_EQ(live.pad.rightX, 255);
  EXPECT_EQ(live.pad.rightY, 128);
  EXPECT_EQ(live.pad.pressures[pressureOf(PadState::kL2)], 255);
  // R2 is still 0 because the right trigger is only pushed after this poll.
  EXPECT_EQ(live.pad.pressures[pressureOf(PadState::kR2)], 0);
  controller.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // readPadButtons reads the controller itself, so the right trigger pushed after the poll already
  // shows here.
  EXPECT_EQ(input.readPadButtons(), pad_button::kA | pad_button::kY | pad_button::kLeft | pad_button::kLeftShoulder |
                                        pad_button::kRightShoulder | pad_button::kLeftTrigger |
                                        pad_button::kRightTrigger);
}

}  // namespace
