// Attack turn: an attack button pressed while the player has a target turns
// the player toward it over the next calls, at most one radian a call.
#include <bit>
#include <cmath>

#include "ee/memory.h"
#include "extras/game_hooks.h"

namespace {

// The player record the hooked function is called with (a0), and the game
// data the turn reads.
constexpr int kA0 = 4;
constexpr u32 kPlayerRecord = 0xB06780;
constexpr u32 kButtons = 0xB06698;         // u16, pressed = 1
constexpr u32 kPlayerX = 0xB06790;         // float
constexpr u32 kPlayerZ = 0xB06798;         // float
constexpr u32 kPlayerFacing = 0xB067AC;    // float radians: 0 along +z, positive toward +x
constexpr u32 kTargetX = 0xB06810;         // float
constexpr u32 kTargetZ = 0xB06818;         // float
constexpr u32 kLockOn = 0xB0683C;          // u16, 0: no lock-on
constexpr u32 kTargetWord = 0xB06840;      // u32
constexpr u32 kNoTarget = 0xFFFFFFFF;

// A press starts a turn: the 0x0280 group going from none to some, or the
// 0xF000 group changing to something non-zero.
constexpr u16 kFirstAttackGroup = 0x0280;
constexpr u16 kSecondAttackGroup = 0xF000;
constexpr s32 kTurnsPerPress = 8;
constexpr float kMaxStep = 1.0f;  // radians per call

constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
constexpr float kTwoPi = std::bit_cast<float>(0x40C90FDBu);
constexpr float kThreePi = std::bit_cast<float>(0x4116CBE4u);

float readFloat(Memory& mem, u32 address) { return std::bit_cast<float>(mem.read<u32>(address)); }

bool startsTurn(u16 buttons, u16 previous) {
  const bool firstGroup = (buttons & kFirstAttackGroup) != 0 && (previous & kFirstAttackGroup) == 0;
  const u16 second = buttons & kSecondAttackGroup;
  return firstGroup || (second != 0 && second != (previous & kSecondAttackGroup));
}

// The facing one step closer to `want`, kept in [-pi, pi). The difference is
// brought into [-pi, pi] by whole turns rounded in float, halves away from
// zero, so that exactly pi turns the negative way.
float stepToward(float facing, float want) {
  float d = want - facing;
  const float turns = std::round(d / kTwoPi);
  d = d - kTwoPi * turns;
  const float step = std::fmin(kMaxStep, std::fmax(-kMaxStep, d));
  return std::fmod(facing + step + kThreePi, kTwoPi) - kPi;
}

}  // namespace

u32 hookAttackTurn(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  const bool enabled = hooks.inputs != nullptr && hooks.inputs->attackTurnEnabled;
  if (!enabled || static_cast<u32>(cpu.s.gpr[kA0].ud[0]) != kPlayerRecord) {
    return runGameFunction(hooks.savedAttackTurn, cpu, entry);
  }
  Memory& mem = cpu.mem;
  const u16 buttons = mem.read<u16>(kButtons);
  if (startsTurn(buttons, hooks.attackTurnPrevButtons)) hooks.attackTurnLeft = kTurnsPerPress;
  hooks.attackTurnPrevButtons = buttons;
  if (hooks.attackTurnLeft <= 0) return runGameFunction(hooks.savedAttackTurn, cpu, entry);
  --hooks.attackTurnLeft;  // counted from the press, with or without a target
  if (mem.read<u16>(kLockOn) == 0 || mem.read<u32>(kTargetWord) == kNoTarget) {
    return runGameFunction(hooks.savedAttackTurn, cpu, entry);
  }
  const float want = std::atan2(readFloat(mem, kTargetX) - readFloat(mem, kPlayerX),
                                readFloat(mem, kTargetZ) - readFloat(mem, kPlayerZ));
  const float facing = stepToward(readFloat(mem, kPlayerFacing), want);
  mem.write<u32>(kPlayerFacing, std::bit_cast<u32>(facing));
  return runGameFunction(hooks.savedAttackTurn, cpu, entry);
}
