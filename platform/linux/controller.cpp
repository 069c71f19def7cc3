#include "platform/controller.h"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace platform {

namespace {

struct ButtonBit {
  SDL_GameControllerButton button;
  u16 bit;  // XInput's
};

constexpr std::array<ButtonBit, 14> kButtonBits = {{
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0010},
    {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},
    {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},
    {SDL_CONTROLLER_BUTTON_Y, 0x8000},
}};

constexpr int kAxisMax = 32767;        // SDL's triggers run from 0 to this
constexpr int kXInputTriggerMax = 255;

// SDL's Y axes grow downwards, XInput's upwards; -32768 has no positive twin.
s16 upwards(Sint16 value) { return static_cast<s16>(std::min(-int{value}, kAxisMax)); }

u8 triggerByte(Sint16 value) {
  const int travel = std::clamp(int{value}, 0, kAxisMax);
  return static_cast<u8>((travel * kXInputTriggerMax + kAxisMax / 2) / kAxisMax);
}

// Joystick and controller events nobody takes from the queue are not queued,
// so that motion does not fill it; only device arrivals and removals are kept.
void ignoreMotionEvents() {
  for (Uint32 type = SDL_JOYAXISMOTION; type <= SDL_JOYBATTERYUPDATED; ++type) {
    if (type != SDL_JOYDEVICEADDED && type != SDL_JOYDEVICEREMOVED) SDL_EventState(type, SDL_IGNORE);
  }
  for (Uint32 type = SDL_CONTROLLERAXISMOTION; type <= SDL_CONTROLLERSENSORUPDATE; ++type) SDL_EventState(type, SDL_IGNORE);
}

// The first game controller SDL opened; another is looked for only when a
// device comes or goes and this one is gone.
class FirstController {
public:
  ~FirstController() {
    if (controller_ != nullptr) SDL_GameControllerClose(controller_);
    if (state_ == State::kReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  SDL_GameController* current() {
    if (state_ == State::kNew) start();
    if (state_ != State::kReady) return nullptr;
    SDL_GameControllerUpdate();  // polls the devices, notes arrivals and removals
    if (devicesChanged() && (controller_ == nullptr || !SDL_GameControllerGetAttached(controller_))) openFirst();
    return controller_;
  }

private:
  enum class State { kNew, kReady, kFailed };

  void start() {
    state_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? State::kReady : State::kFailed;
    if (state_ != State::kReady) return;
    ignoreMotionEvents();
    openFirst();
  }

  // Takes the waiting arrival and removal events out of the queue.
  static bool devicesChanged() {
    bool changed = false;
    SDL_Event events[16];
    while (SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) > 0) changed = true;
    return changed;
  }

  void openFirst() {
    if (controller_ != nullptr) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks() && controller_ == nullptr; ++i) {
      if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    }
  }

  State state_ = State::kNew;
  SDL_GameController* controller_ = nullptr;
};

}  // namespace

bool readController(ControllerState& state) {
  static FirstController first;
  SDL_GameController* controller = first.current();
  if (controller == nullptr) return false;
  ControllerState read;
  for (const ButtonBit& b : kButtonBits) {
    if (SDL_GameControllerGetButton(controller, b.button) != 0) read.buttons |= b.bit;
  }
  read.leftTrigger = triggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  read.rightTrigger = triggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  read.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
  read.thumbLY = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
  read.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
  read.thumbRY = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
  state = read;
  return true;
}

}  // namespace platform
