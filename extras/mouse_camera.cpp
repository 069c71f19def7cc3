// Mouse camera: the turn the mouse gave since the last call moves the camera
// around its pivot and joins the calling function's camera input.
#include <array>
#include <bit>
#include <cmath>

#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "extras/game_memory.h"

namespace {

// The camera record (s1) and the caller's inputs on the EE stack (sp).
constexpr int kS1 = 17;
constexpr int kSp = 29;
constexpr u32 kPitch = 0x1E0;        // current pitch, radians
constexpr u32 kFirstPoint = 0x1F0;   // 3 floats, turned about the pivot
constexpr u32 kPivot = 0x200;        // 3 floats
constexpr u32 kSecondPoint = 0x210;  // 3 floats, turned about the pivot
constexpr u32 kUpperPitch = 0x244;
constexpr u32 kLowerPitch = 0x248;
constexpr u32 kDivisor = 0x24C;      // the angles reach the inputs divided by it
constexpr u32 kRecordEnd = 0x250;    // the record's fields lie in [kPitch, kRecordEnd)
constexpr u32 kYawInput = 0x30;
constexpr u32 kPitchInput = 0x34;
constexpr u32 kThirdInput = 0x38;    // raised to kThirdInputFloor when the pitch moves
constexpr u32 kInputsEnd = 0x3C;

constexpr float kMinDivisor = std::bit_cast<float>(0x358637BDu);      // 0.000001
constexpr float kThirdInputFloor = std::bit_cast<float>(0x3DE147AEu);  // 0.11
constexpr float kPivotRadius = std::bit_cast<float>(0x3A83126Fu);     // 0.001: nearer, no direction

using Vec3 = std::array<float, 3>;

float readFloat(Memory& mem, u32 address) { return std::bit_cast<float>(mem.read<u32>(address)); }
void writeFloat(Memory& mem, u32 address, float value) { mem.write<u32>(address, std::bit_cast<u32>(value)); }

Vec3 readVec(Memory& mem, u32 address) {
  return {readFloat(mem, address), readFloat(mem, address + 4), readFloat(mem, address + 8)};
}

// Turns the point at `address` about `pivot` by `yaw` more and `dp` more
// pitch, at the same distance.
void turnPoint(Memory& mem, u32 address, const Vec3& pivot, float yaw, float dp) {
  const Vec3 p = readVec(mem, address);
  const Vec3 v = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
  const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (r < kPivotRadius) return;
  const float newYaw = std::atan2(v[0], v[2]) + yaw;
  float s = v[1] / r;
  s = s > 1.0f ? 1.0f : s < -1.0f ? -1.0f : s;
  const float pitch = std::asin(s) + dp;
  const float h = std::cos(pitch) * r;
  writeFloat(mem, address, std::sin(newYaw) * h + pivot[0]);
  writeFloat(mem, address + 4, std::sin(pitch) * r + pivot[1]);
  writeFloat(mem, address + 8, std::cos(newYaw) * h + pivot[2]);
}

// Applies the totals to the camera at `cam`; false when the record or the
// stack cannot take them.
bool turnCamera(Memory& mem, u32 cam, u32 sp, const MouseCameraTotals& totals) {
  if (cam == 0 || !isGameMemory(mem, cam, kPitch, kRecordEnd) || !isGameMemory(mem, sp, kYawInput, kInputsEnd)) {
    return false;
  }
  const float divisor = readFloat(mem, cam + kDivisor);
  if (!(divisor > kMinDivisor)) return false;
  const float pitch = readFloat(mem, cam + kPitch);
  const float target = pitch + totals.pitch;
  const float upper = readFloat(mem, cam + kUpperPitch);
  const float lower = readFloat(mem, cam + kLowerPitch);
  const float newPitch = target > upper ? upper : target < lower ? lower : target;
  const float dp = newPitch - pitch;

  writeFloat(mem, sp + kYawInput, readFloat(mem, sp + kYawInput) - totals.yaw / divisor);
  writeFloat(mem, sp + kPitchInput, dp / divisor + readFloat(mem, sp + kPitchInput));
  if (dp != 0) {
    const float third = readFloat(mem, sp + kThirdInput);
    if (third < kThirdInputFloor) writeFloat(mem, sp + kThirdInput, kThirdInputFloor);  // a NaN stays
  }
  const Vec3 pivot = readVec(mem, cam + kPivot);
  turnPoint(mem, cam + kFirstPoint, pivot, totals.yaw, dp);
  turnPoint(mem, cam + kSecondPoint, pivot, totals.yaw, dp);
  return true;
}

}  // namespace

u32 hookMouseCamera(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  if (hooks.inputs != nullptr) {
    MouseCameraTotals& totals = hooks.inputs->mouseCamera;
    totals.frames = 0;
    if (totals.yaw != 0 || totals.pitch != 0) {  // a NaN total counts as a turn
      turnCamera(cpu.mem, static_cast<u32>(cpu.s.gpr[kS1].ud[0]), static_cast<u32>(cpu.s.gpr[kSp].ud[0]), totals);
      // Used or dropped: either way the next call starts from nothing.
      totals.yaw = 0;
      totals.pitch = 0;
    }
  }
  return runGameFunction(hooks.savedMouseCamera, cpu, entry);
}
