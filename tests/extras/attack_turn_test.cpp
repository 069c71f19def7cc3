// Attack turn: which presses start a turn, the eight calls it lasts, when the
// facing is written and how it steps toward the target across the seam.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"

namespace {

using namespace hook_bench;

// kEntry is passed as the hook's entry address. The hook acts only when a0's low 32 bits equal
// kPlayer; with kPlayer + 4 it changes nothing.
constexpr u32 kEntry = 0x46C240;
constexpr u32 kPlayer = 0xB06780;
constexpr u32 kButtons = 0xB06698, kPlayerX = 0xB06790, kPlayerZ = 0xB06798, kFacing = 0xB067AC;
constexpr u32 kTargetX = 0xB06810, kTargetZ = 0xB06818, kLockOn = 0xB0683C, kTargetWord = 0xB06840;

struct TurnBench : HookBench {
  TurnBench() {
    inputs.attackTurnEnabled = true;
    setReg(kA0, 0xFFFFFFFF00000000ull | kPlayer);  // the low 32 bits name the record
  }
  // The player at the origin facing `facing`, the target at angle `want`.
  void place(float facing, float want, bool target = true) {
    writeFloat(kPlayerX, 0);
    writeFloat(kPlayerZ, 0);
    writeFloat(kFacing, facing);
    // x = sin and z = cos at distance 10, so atan2(x, z) recovers want. The test of the three
    // calls reads the target back this way.
    writeFloat(kTargetX, 10 * std::sin(want));
    writeFloat(kTargetZ, 10 * std::cos(want));
    // A lock-on of 0 or a target word of 0xFFFFFFFF each leaves the hook without a target.
    mem.write<u16>(kLockOn, target ? 1 : 0);
    mem.write<u32>(kTargetWord, target ? 0x1234 : 0xFFFFFFFF);
  }
  // One hook call with the given button word in memory. Each call uses one of the turn's calls.
  void call(u16 buttons) {
    mem.write<u16>(kButtons, buttons);
    hookAttackTurn(cpu, kEntry);
  }
  // The zero call first makes 0x0080 a new press. The second call starts the turn and uses the
  // first of its eight calls.
  void press() {
    call(0);
    call(0x0080);
  }
};

struct PressCase {
  u16 before, now;
  bool starts;
};

// A press is not simply a new bit. Going from 0x3000 to 0x1000 starts a turn, while going from
// 0x3000 to 0 or from 0x0000 to 0x0001 does not.
TEST(AttackTurn, PressesThatStartATurn) {
  const PressCase cases[] = {
      {0x0000, 0x0080, true},   {0x0000, 0x0200, true},  {0x0080, 0x0080, false}, {0x0080, 0x0280, false},
      {0x0000, 0x1000, true},   {0x1000, 0x1000, false}, {0x1000, 0x3000, true},  {0x3000, 0x1000, true},
      {0x3000, 0x0000, false},  {0x0000, 0x0001, false}, {0x0200, 0x8200, true},  {0xF000, 0xF000, false},
  };
  TurnBench b;
  b.place(0, 0, false);
  for (const PressCase& c : cases) {
    b.call(c.before);
    // Clears any turn the call with the earlier buttons started, so only the second call's press
    // is measured.
    gameHooks().attackTurnLeft = 0;
    b.call(c.now);
    // A press sets eight turns and the call uses one of them.
    EXPECT_EQ(gameHooks().attackTurnLeft, c.starts ? 7 : 0) << std::hex << c.before << " -> " << c.now;
    // The previous buttons are recorded on every call, whether or not a turn starts.
    EXPECT_EQ(gameHooks().attackTurnPrevButtons, c.now);
  }
}

TEST(AttackTurn, OtherRecordsOrTheSwitchOffChangeNothing) {
  for (const bool otherRecord : {true, false}) {
    TurnBench b;
    b.place(0, 2, true);
    if (otherRecord) {
      b.setReg(kA0, kPlayer + 4);
    } else {
      b.inputs.attackTurnEnabled = false;
    }
    gameHooks().attackTurnPrevButtons = 0x0042;
    // Zeroed after place() so that only stores made during the press are counted.
    b.mem.stores = 0;
    b.press();
    EXPECT_EQ(gameHooks().attackTurnPrevButtons, 0x0042) << otherRecord;
    EXPECT_EQ(gameHooks().attackTurnLeft, 0) << otherRecord;
    EXPECT_EQ(b.mem.stores, 2u) << otherRecord;  // the test's own two button words
    // Both calls still reach the game entry, even though the hook itself did nothing.
    EXPECT_EQ(gameCall.calls, 2) << otherRecord;
  }
}

TEST(AttackTurn, APressWithoutATargetUsesUpItsTurns) {
  TurnBench b;
  b.place(0, 2, false);
  b.press();  // call 1 of the eight
  for (int k = 2; k <= 4; ++k) b.call(0x0080);
  EXPECT_EQ(b.readFloat(kFacing), 0.0f);
  // Calls 5 to 8 turn by at most 1 radian each toward 2.0. Calls 9 and 10 hold the same button, so
  // no new turn starts and 0 remain.
  b.place(0, 2, true);  // a target from call 5 on: four turns of 1, 1, then 0
  for (int k = 5; k <= 10; ++k) b.call(0x0080);
  EXPECT_NEAR(b.readFloat(kFacing), 2.0f, 1e-5);
  EXPECT_EQ(gameHooks().attackTurnLeft, 0);
}

TEST(AttackTurn, ATargetTwoAndAHalfRadiansAwayIsReachedInThreeCalls) {
  TurnBench b;
  b.place(0, 2.5f);
  const float want = std::atan2(b.readFloat(kTargetX), b.readFloat(kTargetZ));
  // Each call turns by at most 1 radian: 1, 1, then the remaining want - 2.0 (about 0.5), then 0
  // once reached. want is read from the stored floats, so the sin/cos rounding is included.
  const float steps[] = {1.0f, 1.0f, want - 2.0f, 0.0f};
  float facing = 0;
  b.call(0);
  for (const float step : steps) {
    b.call(0x0080);
    facing += step;
    EXPECT_NEAR(b.readFloat(kFacing), facing, 1e-6);
  }
}

struct SeamCase {
  std::string name;
  float facing, targetX, targetZ, after;
};

TEST(AttackTurn, HalfTurnsAndTheSeam) {
  constexpr float kPi = 3.14159265f;
  // Facing must stay in [-pi, pi). From 3.0 to -3.0 the short way crosses pi: -6 wraps to 2pi - 6,
  // about 0.28, which is under 1, so one call reaches it. An exact half-turn of +pi turns by -1.
  const SeamCase cases[] = {
      {"a difference of +pi turns by -1", 0.0f, 0.0f, -1.0f, -1.0f},  // atan2f(0, -1) is pi
      {"a difference of -pi turns by +1", kPi, 0.0f, 1.0f, 1.0f - kPi},
      {"from 3.0 to -3.0 through the seam", 3.0f, std::sin(-3.0f), std::cos(-3.0f), -3.0f},
      {"from -3.0 to 3.0 through the seam", -3.0f, std::sin(3.0f), std::cos(3.0f), 3.0f},
  };
  TurnBench b;
  for (const SeamCase& c : cases) {
    gameHooks().attackTurnLeft = 0;  // no turn left over from the case before
    b.place(c.facing, 0);
    b.writeFloat(kTargetX, c.targetX);
    b.writeFloat(kTargetZ, c.targetZ);
    b.press();
    const float facing = b.readFloat(kFacing);
    EXPECT_NEAR(facing, c.after, 2e-5) << c.name;
    EXPECT_GE(facing, -kPi) << c.name;
    EXPECT_LT(facing, kPi) << c.name;
  }
}

// With lock-on off, or with no target, the press still sets eight calls and uses one (7 left), but
// it writes nothing except the test's button word.
TEST(AttackTurn, NoLockOnOrNoTargetWritesNothingButCountsTheTurn) {
  for (const bool lockOff : {true, false}) {
    TurnBench b;
    b.place(0, 2);
    if (lockOff) {
      b.mem.write<u16>(kLockOn, 0);
    } else {
      b.mem.write<u32>(kTargetWord, 0xFFFFFFFF);
    }
    b.call(0);
    b.mem.stores = 0;
    b.call(0x0080);
    EXPECT_EQ(b.mem.stores, 1u) << lockOff;  // the button word only
    EXPECT_EQ(b.readFloat(kFacing), 0.0f) << lockOff;
    EXPECT_EQ(gameHooks().attackTurnLeft, 7) << lockOff;
  }
}

TEST(AttackTurn, AHugeDifferenceStaysInFloat) {
  TurnBench b;
  b.place(0, 0);
  // Facing is set far outside [-pi, pi). The result must still land inside that range after one
  // call.
  b.writeFloat(kFacing, 3e38f);
  b.press();
  const float facing = b.readFloat(kFacing);
  EXPECT_GE(facing, -3.1415927f);
  EXPECT_LT(facing, 3.1415927f);
}

}  // namespace
