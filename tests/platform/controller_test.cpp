// The Linux back end reads the first game controller through SDL; here that is
// SDL's virtual one.
#include "platform/controller.h"

#include <gtest/gtest.h>

#include "support/virtual_controller.h"

namespace {

using testing_support::VirtualController;

TEST(PlatformController, AVirtualControllerReachesTheXInputLayout) {
  platform::ControllerState state;
  {
    VirtualController pad;
    ASSERT_TRUE(platform::readController(state));
    EXPECT_EQ(state.buttons, 0);
    EXPECT_EQ(state.leftTrigger, 0);
    EXPECT_EQ(state.rightTrigger, 0);

    struct ButtonCase {
      SDL_GameControllerButton button;
      u16 bit;
    };
    const ButtonCase buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x1000},           {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},           {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},       {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},
    };
    for (const ButtonCase& c : buttons) {
      pad.button(c.button, true);
      ASSERT_TRUE(platform::readController(state));
      EXPECT_EQ(state.buttons, c.bit) << SDL_GameControllerGetStringForButton(c.button);
      pad.button(c.button, false);
    }

    // Triggers 0 to 32767 in SDL's scale become 0 to 255.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    ASSERT_TRUE(platform::readController(state));
    EXPECT_EQ(state.leftTrigger, 255);
    EXPECT_EQ(state.rightTrigger, 0);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);  // SDL: 16383 of 32767
    ASSERT_TRUE(platform::readController(state));
    EXPECT_EQ(state.leftTrigger, 0);
    EXPECT_EQ(state.rightTrigger, 127);

    // Sticks: X as SDL gives it, Y turned so that up is positive.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // SDL: up
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, 12345);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // SDL: down
    ASSERT_TRUE(platform::readController(state));
    EXPECT_EQ(state.thumbLX, -32768);
    EXPECT_EQ(state.thumbLY, 32767);
    EXPECT_EQ(state.thumbRX, 12345);
    EXPECT_EQ(state.thumbRY, -32767);
  }
  // Unplugged: no controller answers, and the state is left alone.
  state.buttons = 0x5555;
  EXPECT_FALSE(platform::readController(state));
  EXPECT_EQ(state.buttons, 0x5555);

  // A controller plugged in later is found.
  VirtualController again;
  again.button(SDL_CONTROLLER_BUTTON_Y, true);
  ASSERT_TRUE(platform::readController(state));
  EXPECT_EQ(state.buttons, 0x8000);
}

}  // namespace
