#pragma once
// The game hooks: host functions put into the recompiled-entry table in place
// of a few of the game's functions. A hook does its work on the EE registers
// and memory, then runs the game's function through the entry it replaced.
// Hooks act only on code that runs recompiled: a slot the table does not hold
// keeps its function on the interpreter, unchanged.
//
// A table entry is a plain function pointer, so what the hooks keep (the
// replaced entries, their counters, where the run's inputs are) lives in one
// process-wide object.
#include <array>
#include <initializer_list>

#include "common/hook_state.h"
#include "common/types.h"
#include "ee/cpu.h"
#include "extras/quaternion.h"

// The hooks, each an rc::Function entered where the game function begins.
u32 hookUiLayerChain(Cpu& cpu, u32 entry);
u32 hookMouseCamera(Cpu& cpu, u32 entry);
u32 hookAttackTurn(Cpu& cpu, u32 entry);
u32 hookSprint(Cpu& cpu, u32 entry);
u32 hookFrameCount(Cpu& cpu, u32 entry);
u32 hookWideProjection(Cpu& cpu, u32 entry);
u32 hookWideArgs(Cpu& cpu, u32 entry);
u32 hookSprintMotion(Cpu& cpu, u32 entry);

struct GameHooks {
  // The entries the hooks replaced; null until installed.
  rc::Function savedUiLayerChain = nullptr;
  rc::Function savedMouseCamera = nullptr;
  rc::Function savedAttackTurn = nullptr;
  rc::Function savedSprint = nullptr;
  rc::Function savedFrameCount = nullptr;
  rc::Function savedWideProjection = nullptr;
  rc::Function savedWideArgs = nullptr;
  rc::Function savedSprintMotion = nullptr;

  // Calls of the game's per-frame function; only grows.
  u64 gameFrameCounter = 0;
  // Calls of the UI-layer function since the frame counter last changed
  // (0 for the first call after a change); calls before the first change
  // count as a long run of repeats.
  static constexpr s32 kUiLayerRepeatStart = 1000;
  s32 uiLayerRepeatCount = kUiLayerRepeatStart;
  u64 uiLayerLastFrame = 0;
  // The button word at the previous call for the player, and the turns left
  // toward the target.
  u16 attackTurnPrevButtons = 0;
  s32 attackTurnLeft = 0;

  // The L3 sprint: the toggle, the L3 bit at the previous call, the calls
  // left before a sprint outside the running state ends, and the factor
  // 0..1 that the speed and the pose follow.
  bool sprintOn = false;
  bool sprintPrevL3 = false;
  s32 sprintGrace = 0;
  float sprintRamp = 0;
  // Whether the actor's multiplier holds the hook's value, and the
  // multiplier in effect as the hook last left it.
  bool sprintOwnsMultiplier = false;
  float sprintMultiplier = 1.0f;
  // The motion record and its counter as the previous call left them, and
  // the counter's last positive advance.
  u32 sprintMotionObject = 0;
  s32 sprintCounterLast = 0;
  s32 sprintCounterStep = 0;
  // Per bone of the player's skeleton: what the pose wrote, and the game's
  // own value it was made from. The game rewriting a bone shows as a value
  // other than the one written, and that value becomes the new base.
  static constexpr u32 kSkeletonBones = 33;
  template <typename T>
  using PerBone = std::array<T, kSkeletonBones>;
  PerBone<bool> boneRotationWritten{};
  PerBone<Quat> boneRotationLast{};
  PerBone<Quat> boneRotationBase{};
  PerBone<bool> bonePositionWritten{};
  PerBone<Quat> bonePositionLast{};
  PerBone<Quat> bonePositionBase{};
  // The position the bone swings about: follows the game's position by a
  // 24th at each of its updates.
  PerBone<bool> bonePositionSmoothedSet{};
  PerBone<Quat> bonePositionSmoothed{};

  // The run's switches, mouse totals and input; null: every switch off.
  GameHookState* inputs = nullptr;

  bool wideScreen() const { return inputs != nullptr && inputs->isWideScreen != nullptr && inputs->isWideScreen(); }
  // Back to the state before any installation (tests, a new machine).
  void reset() { *this = GameHooks{}; }
};

// The one state, constant-initialised: the hooks reach it without a guard.
inline constinit GameHooks gameHookState{};
inline GameHooks& gameHooks() { return gameHookState; }

// Runs the game function through its saved entry. Without one (a hook called
// outside the table) it hands nothing over, and the run loop interprets the
// function.
inline u32 runGameFunction(rc::Function saved, Cpu& cpu, u32 entry) {
  return saved != nullptr ? saved(cpu, entry) : entry;
}

// One hooked game function: its EE address, the hook and where the replaced
// entry is kept.
struct GameHookSlot {
  u32 address;
  rc::Function hook;
  rc::Function GameHooks::*saved;
};

// The table element of an EE address.
constexpr u32 slotOf(u32 address) { return (address - Cpu::kRecompBase) / 4; }

inline constexpr GameHookSlot kUiLayerChainHook{0x435D40, hookUiLayerChain, &GameHooks::savedUiLayerChain};
inline constexpr GameHookSlot kMouseCameraHook{0x44D0C0, hookMouseCamera, &GameHooks::savedMouseCamera};
inline constexpr GameHookSlot kAttackTurnHook{0x46C240, hookAttackTurn, &GameHooks::savedAttackTurn};
inline constexpr GameHookSlot kSprintHook{0x46E980, hookSprint, &GameHooks::savedSprint};
inline constexpr GameHookSlot kFrameCountHook{0x5012A0, hookFrameCount, &GameHooks::savedFrameCount};
inline constexpr GameHookSlot kWideProjectionHook{0x752698, hookWideProjection, &GameHooks::savedWideProjection};
inline constexpr GameHookSlot kWideArgsHook{0x775328, hookWideArgs, &GameHooks::savedWideArgs};
inline constexpr GameHookSlot kSprintMotionHook{0x799FB8, hookSprintMotion, &GameHooks::savedSprintMotion};
static_assert(slotOf(kUiLayerChainHook.address) == 55120);
static_assert(slotOf(kMouseCameraHook.address) == 78896);
static_assert(slotOf(kAttackTurnHook.address) == 110736);
static_assert(slotOf(kSprintHook.address) == 113248);
static_assert(slotOf(kFrameCountHook.address) == 263336);
static_assert(slotOf(kWideProjectionHook.address) == 870822);
static_assert(slotOf(kWideArgsHook.address) == 906442);
static_assert(slotOf(kSprintMotionHook.address) == 944110);

// Every hook, in the order of the game's addresses.
inline constexpr GameHookSlot kGameHookSlots[] = {kUiLayerChainHook, kMouseCameraHook,    kAttackTurnHook,
                                                  kSprintHook,       kFrameCountHook,     kWideProjectionHook,
                                                  kWideArgsHook,     kSprintMotionHook};

// Hooks every slot of the group, or none of them when one of the slots is
// beyond the table or empty; true when installed. Changes only the table and
// the group's saved entries.
bool installTogether(Cpu& cpu, std::initializer_list<GameHookSlot> group);

// The installers, called once after the table is filled and before the game
// runs. The 16:9 pair goes in only whole, and without it neither the UI-layer
// nor the frame-count hook does; those two are then hooked each on its own.
void installWideHooks(Cpu& cpu);
void installAttackTurnHook(Cpu& cpu);
// The two sprint hooks go in together or not at all.
void installSprintHooks(Cpu& cpu);
void installMouseCameraHook(Cpu& cpu);
// All of them, in their order.
void installGameHooks(Cpu& cpu);
