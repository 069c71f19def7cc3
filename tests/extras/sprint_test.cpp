// L3 sprint: the toggle and its grace, the ramp, the actor's speed
// multiplier and the motion counter's hold-back.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"

namespace {

using namespace hook_bench;

// The address handed to hookSprint as the call's entry; the hook's behaviour here does not depend
// on it.
constexpr u32 kEntry = 0x46E980;
constexpr u32 kPlayerState = 0xB066C0, kStateWord = 0xB066E4, kActorWord = 0xB06880;
constexpr u32 kActor = 0x200000, kMotion = 0x210000;
constexpr u32 kMultiplier = kActor + 0x138, kCounter = kMotion + 0xA0;
constexpr u32 kRunning = 15;
// The multiplier the actor holds once the ramp reaches 1.0; the tests compare its bits rather than
// the float, so any rounding difference counts as a failure.
constexpr u32 kFullSpeedBits = 0x3FC66666;  // 1.54999995

// Each bench starts with the sprint enabled, a running player, and an actor whose multiplier is
// exactly 1.0, so the hook may take the multiplier over.
struct SprintBench : HookBench {
  InputState input;

  SprintBench() {
    inputs.sprintEnabled = true;
    inputs.liveInput = &input;
    // The upper word is filled with ones so the test shows the record is matched on its low 32
    // bits only.
    setReg(kA0, 0xFFFFFFFF00000000ull | kPlayerState);  // the low 32 bits name the record
    mem.write<u32>(kActorWord, kActor);
    mem.write<u32>(kActor + 0x104, kMotion);
    writeFloat(kMultiplier, 1.0f);
    mem.write<u32>(kStateWord, kRunning);
  }
  void call(bool l3) {
    // Cross is held on every call, so only L3 differs between a press and no press.
    input.pad.buttons = l3 ? PadState::kL3 | PadState::kCross : PadState::kCross;
    hookSprint(cpu, kEntry);
  }
  // A press and its release: the sprint toggles on the first call.
  void press() {
    call(true);
    call(false);
  }
  void setCounter(s32 value) { mem.write<u32>(kCounter, static_cast<u32>(value)); }
  // The counter is stored as a u32 and read back signed, so a step can take it below its last
  // value.
  s32 counter() { return static_cast<s32>(mem.read<u32>(kCounter)); }
  u32 multiplierBits() { return mem.read<u32>(kMultiplier); }
};

TEST(Sprint, HeldL3TogglesOnceAndASecondPressSwitchesOffAtOnce) {
  // Holding L3 for five calls toggles only once, because sprintPrevL3 stays set until L3 is
  // released.
  SprintBench b;
  for (int k = 0; k < 5; ++k) b.call(true);
  EXPECT_TRUE(gameHooks().sprintOn);
  EXPECT_TRUE(gameHooks().sprintPrevL3);
  EXPECT_EQ(gameHooks().sprintGrace, 20);
  EXPECT_GT(b.readFloat(kMultiplier), 1.0f);
  b.call(false);
  EXPECT_TRUE(gameHooks().sprintOn);
  const float ramp = gameHooks().sprintRamp;
  b.call(true);
  EXPECT_FALSE(gameHooks().sprintOn);
  EXPECT_EQ(b.readFloat(kMultiplier), 1.0f);  // in the same call
  EXPECT_EQ(gameHooks().sprintMultiplier, 1.0f);
  EXPECT_FALSE(gameHooks().sprintOwnsMultiplier);
  EXPECT_EQ(gameHooks().sprintRamp, ramp - 0.125f);
  // Seven calls through the hook give seven calls to the game: the hook always passes the call on.
  EXPECT_EQ(gameCall.calls, 7);
}

TEST(Sprint, FourteenActiveCallsReachFullSpeedAndStayThere) {
  SprintBench b;
  // The pressing call is the first active call, and the loop adds 13 more, making 14 steps to a
  // ramp of exactly 1.0.
  b.call(true);
  for (int k = 2; k <= 14; ++k) {
    EXPECT_LT(gameHooks().sprintRamp, 1.0f) << k;
    b.call(false);
  }
  EXPECT_EQ(gameHooks().sprintRamp, 1.0f);
  EXPECT_EQ(b.multiplierBits(), kFullSpeedBits);
  EXPECT_EQ(std::bit_cast<u32>(gameHooks().sprintMultiplier), kFullSpeedBits);
  for (int k = 0; k < 10; ++k) b.call(false);
  EXPECT_EQ(gameHooks().sprintRamp, 1.0f);
  EXPECT_EQ(b.multiplierBits(), kFullSpeedBits);
}

TEST(Sprint, OutsideTheRunningStateTheSpeedGoesAtOnceTheRampFadesAndTheToggleLastsTwentyCalls) {
  SprintBench b;
  b.call(true);
  for (int k = 2; k <= 14; ++k) b.call(false);
  // State 3 is any state other than kRunning.
  b.mem.write<u32>(kStateWord, 3);
  for (int k = 1; k <= 21; ++k) {
    b.call(false);
    EXPECT_EQ(b.readFloat(kMultiplier), 1.0f) << k;
    EXPECT_EQ(gameHooks().sprintOn, k < 20) << k;
    // The ramp drops by 0.125 per call, so for example after 3 calls it is 0.625, and it reaches 0
    // on the 8th call and stays there.
    EXPECT_EQ(gameHooks().sprintRamp, k < 8 ? 1.0f - 0.125f * static_cast<float>(k) : 0.0f) << k;
  }
  // A call in the running state refills the grace: 19 calls outside it,
  // one inside, and the sprint lasts 19 more.
  b.mem.write<u32>(kStateWord, kRunning);
  // By now the grace has run out and the sprint is off, so this press switches it on again.
  b.press();
  b.mem.write<u32>(kStateWord, 3);
  for (int k = 1; k <= 19; ++k) b.call(false);
  b.mem.write<u32>(kStateWord, kRunning);
  b.call(false);
  EXPECT_EQ(gameHooks().sprintGrace, 20);
  b.mem.write<u32>(kStateWord, 3);
  for (int k = 1; k <= 19; ++k) b.call(false);
  EXPECT_TRUE(gameHooks().sprintOn);
  b.call(false);
  EXPECT_FALSE(gameHooks().sprintOn);
}

TEST(Sprint, TheSwitchOffOrAnotherRecordChangesNothing) {
  for (const bool otherRecord : {true, false}) {
    SprintBench b;
    if (otherRecord) {
      // Four bytes past the player's state record, so the low word names some other record.
      b.setReg(kA0, kPlayerState + 4);
    } else {
      b.inputs.sprintEnabled = false;
    }
    // The stores counter is reset after the bench's own setup writes, so it counts only what the
    // hook writes.
    b.mem.stores = 0;
    for (int k = 0; k < 3; ++k) b.call(true);
    EXPECT_FALSE(gameHooks().sprintOn) << otherRecord;
    EXPECT_FALSE(gameHooks().sprintPrevL3) << otherRecord;
    EXPECT_EQ(gameHooks().sprintRamp, 0.0f) << otherRecord;
    EXPECT_EQ(b.mem.stores, 0u) << otherRecord;
    EXPECT_EQ(gameCall.calls, 3) << otherRecord;
  }
}

TEST(Sprint, AGameMultiplierOtherThanOneIsLeftAloneAndKeepsTheHoldBackOff) {
  SprintBench b;
  // A value other than 1.0 is read as the game's own, so the sprint neither writes the multiplier
  // nor holds the counter back.
  b.writeFloat(kMultiplier, 0.5f);
  b.setCounter(1000);
  b.call(true);
  for (int k = 0; k < 20; ++k) {
    b.setCounter(b.counter() + 100);
    b.call(false);
  }
  EXPECT_EQ(b.readFloat(kMultiplier), 0.5f);
  EXPECT_EQ(b.counter(), 1000 + 20 * 100);
  EXPECT_EQ(gameHooks().sprintMultiplier, 1.0f);
  EXPECT_FALSE(gameHooks().sprintOwnsMultiplier);
  // Switched off, the sprint does not put the game's value back to 1.0.
  b.press();
  EXPECT_EQ(b.readFloat(kMultiplier), 0.5f);
}

TEST(Sprint, AMultiplierOfExactlyOneIsTakenOverAndReadBack) {
  SprintBench b;
  b.call(true);
  // The first active call's ramp step, scaled by the full speed's gain over 1.0, added to 1.0.
  const float want = std::bit_cast<float>(0x3D924925u) * std::bit_cast<float>(0x3F0CCCCCu) + 1;
  EXPECT_EQ(b.readFloat(kMultiplier), want);
  EXPECT_EQ(gameHooks().sprintMultiplier, want);
  EXPECT_TRUE(gameHooks().sprintOwnsMultiplier);
  // Once the hook owns it, a value the game wrote in between is replaced.
  b.writeFloat(kMultiplier, 0.5f);
  b.call(false);
  EXPECT_GT(b.readFloat(kMultiplier), want);
}

// The counter the game leaves before each call, and what the call leaves.
struct CounterStep {
  s32 game;
  s32 after;
};
struct HoldBackCase {
  std::string name;
  std::vector<CounterStep> steps;
  // When set, the last step's counter is put in a second motion record at kMotion + 0x400, and the
  // actor is pointed at that record.
  bool newRecordAtLast = false;
};

TEST(Sprint, HoldBack) {
  // Every case starts at full speed with the counter standing at 1000.
  const HoldBackCase cases[] = {
      {"a step of 100 ends 78 ahead", {{1100, 1078}, {1178, 1156}}},
      {"a counter that went backwards keeps the last step", {{1100, 1078}, {500, 478}}},
      {"no step", {{1000, 1000}}},
      {"a step of 4095", {{5095, 5095 - 924}}},  // trunc((1 - 1.2 / 1.55) x 4095)
      {"a step of 4096", {{5096, 5096}}},
      {"a hold-back larger than the counter", {{1100, 1078}, {10, 10}}},
      {"a hold-back that leaves the counter at 0", {{1100, 1078}, {22, 0}}},
      {"a new motion record", {{1100, 1100}}, true},
  };
  for (const HoldBackCase& c : cases) {
    SprintBench b;
    b.setCounter(1000);
    b.call(true);
    // The counter does not move while the ramp climbs, so every case reaches full speed with the
    // counter still at exactly 1000.
    for (int k = 2; k <= 14; ++k) b.call(false);
    ASSERT_EQ(b.counter(), 1000) << c.name;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      if (c.newRecordAtLast && k + 1 == c.steps.size()) {
        b.mem.write<u32>(kActor + 0x104, kMotion + 0x400);
        b.mem.write<u32>(kMotion + 0x400 + 0xA0, static_cast<u32>(c.steps[k].game));
        b.call(false);
        EXPECT_EQ(static_cast<s32>(b.mem.read<u32>(kMotion + 0x400 + 0xA0)), c.steps[k].after) << c.name;
        EXPECT_EQ(gameHooks().sprintMotionObject, kMotion + 0x400) << c.name;
        continue;
      }
      b.setCounter(c.steps[k].game);
      b.call(false);
      EXPECT_EQ(b.counter(), c.steps[k].after) << c.name << " step " << k;
      EXPECT_EQ(gameHooks().sprintCounterLast, c.steps[k].after) << c.name << " step " << k;
    }
  }
}

TEST(Sprint, TheHoldBackFollowsTheMultiplierFromTheSecondCall) {
  SprintBench b;
  b.setCounter(1000);
  // The hold-back follows the multiplier the actor had before the call, not the value this call
  // writes.
  b.call(true);  // the multiplier before this call was 1.0: no hold-back yet
  EXPECT_EQ(b.counter(), 1000);
  b.setCounter(1100);
  b.call(false);
  EXPECT_LT(b.counter(), 1100);  // 1 + 0.55/14: a small hold-back
  EXPECT_GT(b.counter(), 1090);
}

// Game pointers that are not memory: the toggle and the ramp go on, the
// actor's fields are not touched and no memory error is recorded.
TEST(Sprint, ActorsAndMotionRecordsOutsideMemoryAreLeftAlone) {
  const struct {
    std::string name;
    u32 actor, motion;
    // False when the actor itself cannot be written. A bad motion record stops only the counter
    // from being changed.
    bool multiplier;  // the actor's multiplier is still written
  } cases[] = {
      {"an actor in unmapped space", 0x0A000000, kMotion, false},
      {"an actor among the registers", 0x10003000, kMotion, false},
      {"an actor whose fields wrap round", 0xFFFFFF00, kMotion, false},
      {"a motion record in unmapped space", kActor, 0x0A000000, true},
      {"a motion record among the registers", kActor, 0x1000F000, true},
  };
  for (const auto& c : cases) {
    SprintBench b;
    b.mem.write<u32>(kActorWord, c.actor);
    b.mem.write<u32>(kActor + 0x104, c.motion);
    b.setCounter(1000);
    b.call(true);
    for (int k = 0; k < 14; ++k) {
      b.setCounter(b.counter() + 100);
      b.call(false);
    }
    EXPECT_TRUE(b.mem.error.empty()) << c.name << ": " << b.mem.error;
    EXPECT_EQ(gameHooks().sprintRamp, 1.0f) << c.name;
    EXPECT_EQ(b.multiplierBits(), c.multiplier ? kFullSpeedBits : std::bit_cast<u32>(1.0f)) << c.name;
    // Each of the 14 steps of 100 is kept whole, because the hook never reaches a counter it can
    // use.
    EXPECT_EQ(b.counter(), 1000 + 14 * 100) << c.name;
    EXPECT_EQ(gameCall.calls, 15) << c.name;
  }
}

}  // namespace
