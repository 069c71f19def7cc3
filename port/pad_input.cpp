#include "port/pad_input.h"

#include <algorithm>
#include <cmath>

#include "port/control_names.h"
#include "port/pad_mask.h"
#include "port/settings.h"

namespace {

constexpr double kThumbMax = 32767;
constexpr double kFullDeflection = 0.85;  // of the stick's travel
constexpr double kByteHalf = 127.5;       // -1 to 1 onto 0 to 255
constexpr u8 kPressed = 255;
constexpr u16 kTriggerBits = pad_button::kLeftTrigger | pad_button::kRightTrigger;
constexpr int kFirstStickAction = kButtonActionCount;

// The mouse camera: 0.015 degree per count and per step of sensitivity.
constexpr int kMinSensitivity = 1;
constexpr int kMaxSensitivity = 10;
constexpr float kDegreesPerCount = 0.015f;
constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerHalfTurn = 180.0f;

// -1 to 1 onto a stick byte, halves away from zero. A NaN, which only a
// degenerate dead zone gives, is the centre.
u8 stickByte(double v) {
  if (std::isnan(v)) return PadState::kStickCentre;
  const double byte = std::round(std::clamp(v, -1.0, 1.0) * kByteHalf + kByteHalf);
  return static_cast<u8>(std::clamp(byte, 0.0, 255.0));
}

}  // namespace

void stickToByte(s16 x, s16 y, s16 deadZone, u8& outX, u8& outY) {
  // XInput's up is positive, the PS2's up is 0.
  const double fx = x / kThumbMax;
  const double fy = -y / kThumbMax;
  const double m = std::hypot(fx, fy);
  const double dz = deadZone / kThumbMax;
  if (m <= dz) {
    outX = outY = PadState::kStickCentre;
    return;
  }
  const double t = std::min((m - dz) / (kFullDeflection - dz), 1.0);
  const double ux = fx / m * t;
  const double uy = fy / m * t;
  // The larger component reaches t, the smaller keeps its proportion.
  const double s = std::max(std::abs(ux), std::abs(uy)) / t;
  outX = stickByte(ux / s);
  outY = stickByte(uy / s);
}

u16 foldedButtons(const platform::ControllerState& state) {
  u16 buttons = static_cast<u16>(state.buttons & ~kTriggerBits);
  if (state.leftTrigger > kTriggerThreshold) buttons |= pad_button::kLeftTrigger;
  if (state.rightTrigger > kTriggerThreshold) buttons |= pad_button::kRightTrigger;
  return buttons;
}

PadInput::PadInput(const Settings& settings, ControllerReader readController)
    : settings_(settings), readController_(std::move(readController)) {}

void PadInput::setKeyState(int code, bool down) {
  if (code < 0 || code >= kKeyCodes) return;
  keyStates[size_t(code)] = down ? 1 : 0;
  u16 buttons = 0;
  u8 directions = 0;
  for (int action = 0; action < kActionCount; ++action) {
    const u8 key = settings_.keyboardKeys[size_t(action)];
    if (key == 0 || keyStates[key] == 0) continue;
    if (action < kFirstStickAction) {
      buttons |= static_cast<u16>(1u << action);
    } else {
      directions |= static_cast<u8>(1u << (action - kFirstStickAction));
    }
  }
  padStateFromMask(keyboardPad.pad, buttons, directions);
}

void PadInput::releaseAllKeys() {
  keyStates = {};
  keyboardPad = {};
}

void PadInput::addMouseMotion(s32 dx, s32 dy) {
  mouseDeltaX.fetch_add(dx);
  mouseDeltaY.fetch_add(dy);
}

void PadInput::pollPad(InputState& liveInput) {
  InputState r = keyboardPad;
  platform::ControllerState controller;
  if (readController_(controller)) {
    const u16 folded = foldedButtons(controller);
    for (int i = 0; i < kButtonActionCount; ++i) {
      if ((folded & settings_.padButtonMasks[size_t(i)]) != 0) r.pad.buttons |= static_cast<u16>(1u << i);
    }
    for (int i = 0; i < PadState::kPressures; ++i) {
      if ((r.pad.buttons & PadState::kPressureButtons[size_t(i)]) != 0) r.pad.pressures[size_t(i)] = kPressed;
    }
    // A stick inside its dead zone leaves the keyboard's directions in effect.
    u8 x, y;
    stickToByte(controller.thumbLX, controller.thumbLY, kLeftThumbDeadZone, x, y);
    if (x != PadState::kStickCentre || y != PadState::kStickCentre) {
      r.pad.leftX = x;
      r.pad.leftY = y;
    }
    stickToByte(controller.thumbRX, controller.thumbRY, kRightThumbDeadZone, x, y);
    if (x != PadState::kStickCentre || y != PadState::kStickCentre) {
      r.pad.rightX = x;
      r.pad.rightY = y;
    }
  }
  mouseToCamera(r);
  liveInput = r;
}

void PadInput::mouseToCamera(InputState& r) {
  // Taken in every case, so that motion made with the camera off never turns
  // it in a later frame.
  const s32 dx = mouseDeltaX.exchange(0);
  const s32 dy = mouseDeltaY.exchange(0);
  if (!settings_.mouseCamera) return;
  const int sensitivity = std::clamp(settings_.mouseSensitivity, kMinSensitivity, kMaxSensitivity);
  const float k = static_cast<float>(sensitivity) * kDegreesPerCount * kPi / kDegreesPerHalfTurn;
  r.yawDelta = static_cast<float>(dx) * k;
  // Pushing the mouse forward (dy < 0) looks up unless inverted; -dy is
  // formed in 64 bits, where -2^31 has its positive twin.
  r.pitchDelta = static_cast<float>(settings_.invertVertical ? s64{dy} : -s64{dy}) * k;
}

u16 PadInput::readPadButtons() {
  platform::ControllerState controller;
  return readController_(controller) ? foldedButtons(controller) : u16{0};
}
