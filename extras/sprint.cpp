// L3 sprint: L3 toggles a faster run. While it is on and the player runs,
// a factor ramps up to 1 over 14 calls; it raises the actor's speed
// multiplier up to 1.55 and holds the actor's motion counter back, so that
// the motion plays at k / multiplier of the game's pace, k running from 1 to
// 1.2 as the multiplier runs from 1 to 1.55.
#include <algorithm>
#include <bit>

#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "extras/game_memory.h"
#include "extras/sprint.h"

namespace {

using namespace sprint;

constexpr int kA0 = 4;
constexpr u32 kPlayerState = 0xB066C0;     // the record the hooked function is called with
constexpr u32 kPlayerStateWord = 0xB066E4;  // u32
constexpr u32 kRunningState = 15;          // the sprint runs only in this state
// Calls outside the running state that a sprint which is on lives through.
constexpr s32 kGraceCalls = 20;

constexpr float kRampStep = std::bit_cast<float>(0x3D924925u);  // 1/14: full speed after 14 calls
constexpr float kRampFall = 0.125f;
// The multiplier's range above 1 (1.55 - 1 in float) and the counter pace's
// (1.2 - 1 in float).
constexpr float kMultiplierRange = std::bit_cast<float>(0x3F0CCCCCu);  // 0.54999995
constexpr float kPaceRange = std::bit_cast<float>(0x3E4CCCD0u);        // 0.20000005
// Steps outside [1, kMaxCounterStep] are jumps of the motion, not its pace.
constexpr s32 kMaxCounterStep = 4095;

float readFloat(Memory& mem, u32 address) { return std::bit_cast<float>(mem.read<u32>(address)); }

// The motion counter advanced by k / multiplier of the step the game gave it.
void holdBack(Memory& mem, GameHooks& hooks, u32 motion) {
  const u32 counterAddress = motion + kMotionCounter;
  const s32 o = static_cast<s32>(mem.read<u32>(counterAddress));
  // A counter that went backwards (a new motion) keeps the last step.
  if (o > hooks.sprintCounterLast) {
    hooks.sprintCounterStep = static_cast<s32>(static_cast<u32>(o) - static_cast<u32>(hooks.sprintCounterLast));
  }
  const s32 step = hooks.sprintCounterStep;
  if (step < 1 || step > kMaxCounterStep) return;
  const float k = (hooks.sprintMultiplier - 1) * kPaceRange / kMultiplierRange + 1;
  // In [0, step): the multiplier is one the hook wrote, in (1, 1.55].
  const s32 t = static_cast<s32>((1 - k / hooks.sprintMultiplier) * static_cast<float>(step));
  if (t > 0 && t <= o) mem.write<u32>(counterAddress, static_cast<u32>(o - t));
}

void setMultiplier(Memory& mem, GameHooks& hooks, u32 actor, bool active) {
  const u32 multiplier = actor + kActorMultiplier;
  if (!active) {
    if (hooks.sprintOwnsMultiplier) {
      mem.write<u32>(multiplier, std::bit_cast<u32>(1.0f));
      hooks.sprintOwnsMultiplier = false;
    }
    hooks.sprintMultiplier = 1.0f;
    return;
  }
  // A multiplier of the game's own (not 1.0, not ours) stays, and so does
  // the counter's pace.
  if (readFloat(mem, multiplier) != 1.0f && !hooks.sprintOwnsMultiplier) {
    hooks.sprintMultiplier = 1.0f;
    return;
  }
  mem.write<u32>(multiplier, std::bit_cast<u32>(hooks.sprintRamp * kMultiplierRange + 1));
  hooks.sprintOwnsMultiplier = true;
  hooks.sprintMultiplier = readFloat(mem, multiplier);
}

}  // namespace

u32 hookSprint(Cpu& cpu, u32 entry) {
  GameHooks& hooks = gameHooks();
  const bool enabled = hooks.inputs != nullptr && hooks.inputs->sprintEnabled;
  if (!enabled || static_cast<u32>(cpu.s.gpr[kA0].ud[0]) != kPlayerState) {
    return runGameFunction(hooks.savedSprint, cpu, entry);
  }
  Memory& mem = cpu.mem;
  const u32 actor = mem.read<u32>(kPlayerActorWord);
  const bool running = mem.read<u32>(kPlayerStateWord) == kRunningState;
  const InputState* input = hooks.inputs->liveInput;
  const bool l3 = input != nullptr && (input->pad.buttons & PadState::kL3) != 0;

  if (l3 && !hooks.sprintPrevL3) {
    hooks.sprintGrace = kGraceCalls;
    hooks.sprintOn = !hooks.sprintOn;
  } else if (running) {
    hooks.sprintGrace = kGraceCalls;
  } else if (hooks.sprintOn && --hooks.sprintGrace <= 0) {
    hooks.sprintOn = false;
  }
  hooks.sprintPrevL3 = l3;
  const bool active = hooks.sprintOn && running;
  hooks.sprintRamp = active ? std::min(hooks.sprintRamp + kRampStep, 1.0f) : std::max(hooks.sprintRamp - kRampFall, 0.0f);

  // The actor and its motion record are the game's pointers: used only
  // where their fields are memory.
  if (actor == 0 || !isGameMemory(mem, actor, kActorMotion, kActorEnd)) {
    return runGameFunction(hooks.savedSprint, cpu, entry);
  }
  const u32 motion = mem.read<u32>(actor + kActorMotion);
  const bool counted = motion != 0 && isGameMemory(mem, motion, kMotionCounter, kMotionCounter + 4);
  if (counted && motion == hooks.sprintMotionObject && hooks.sprintMultiplier > 1.0f) holdBack(mem, hooks, motion);
  hooks.sprintMotionObject = motion;
  if (counted) hooks.sprintCounterLast = static_cast<s32>(mem.read<u32>(motion + kMotionCounter));
  setMultiplier(mem, hooks, actor, active);
  return runGameFunction(hooks.savedSprint, cpu, entry);
}
