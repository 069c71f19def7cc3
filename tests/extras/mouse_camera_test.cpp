// Mouse camera: the totals against the camera record and the caller's stack
// inputs, the pitch limits, points at the pivot, records the hook must leave
// alone and the totals it drops.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"

namespace {

using namespace hook_bench;

constexpr u32 kEntry = 0x44D0C0;
constexpr u32 kCam = 0x200000;
constexpr u32 kStack = 0x300000;
// Offsets into the camera record (kS1): the pitch, two points turned about the pivot, the pitch
// limits and the divisor that scales the totals before they reach the inputs.
constexpr u32 kPitch = 0x1E0, kFirst = 0x1F0, kPivot = 0x200, kSecond = 0x210, kUpper = 0x244, kLower = 0x248,
              kDivisor = 0x24C;
// Offsets from the stack pointer of the caller's yaw input, pitch input and a third value the
// pitch change can raise.
constexpr u32 kYawIn = 0x30, kPitchIn = 0x34, kThird = 0x38;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct CameraBench : HookBench {
  CameraBench() { prepare(); }
  // A level camera at the origin and the caller's inputs; nothing called yet.
  void prepare() {
    gameCall = {};
    setReg(kS1, kCam);
    setReg(kSp, kStack);
    writeFloat(kCam + kUpper, 1.0f);
    writeFloat(kCam + kLower, -1.0f);
    writeFloat(kCam + kDivisor, 2.0f);
    setPoint(kFirst, 0, 0, 4);  // 4 along +z from the pivot at the origin
    setPoint(kSecond, 3, 0, 0);
    writeFloat(kStack + kYawIn, 0.5f);
    writeFloat(kStack + kPitchIn, 0.25f);
    writeFloat(kStack + kThird, 0.0f);
    mem.stores = 0;
  }
  void setPoint(u32 offset, float x, float y, float z) {
    writeFloat(kCam + offset, x);
    writeFloat(kCam + offset + 4, y);
    writeFloat(kCam + offset + 8, z);
  }
  void totals(float yaw, float pitch) {
    // The totals carry a frame count of 2; after a call, expectDropped checks that all three were
    // cleared and that the game's function ran exactly once.
    inputs.mouseCamera = {yaw, pitch, 2};
  }
  void call() { hookMouseCamera(cpu, kEntry); }
  void expectPoint(u32 offset, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(readFloat(kCam + offset), x, 1e-5) << what;
    EXPECT_NEAR(readFloat(kCam + offset + 4), y, 1e-5) << what;
    EXPECT_NEAR(readFloat(kCam + offset + 8), z, 1e-5) << what;
  }
  void expectDropped(const std::string& what) {
    EXPECT_EQ(inputs.mouseCamera.yaw, 0.0f) << what;
    EXPECT_EQ(inputs.mouseCamera.pitch, 0.0f) << what;
    EXPECT_EQ(inputs.mouseCamera.frames, 0) << what;
    EXPECT_EQ(gameCall.calls, 1) << what;
  }
};

TEST(MouseCamera, NoTurnChangesNothingButTheFrameCount) {
  CameraBench b;
  b.totals(0, 0);
  b.call();
  EXPECT_EQ(b.mem.stores, 0u);
  b.expectDropped("zero totals");
}

TEST(MouseCamera, AYawTurnsBothPointsAboutThePivotAndJoinsTheYawInput) {
  CameraBench b;
  // The yaw input drops by the total over the divisor: 0.5 - (π/2)/2.
  b.totals(0.5f * 3.14159265f, 0);  // a quarter turn: +z goes to +x, +x to -z
  b.call();
  b.expectPoint(kFirst, 4, 0, 0, "first");
  b.expectPoint(kSecond, 0, 0, -3, "second");
  EXPECT_FLOAT_EQ(b.readFloat(kStack + kYawIn), 0.5f - 0.25f * 3.14159265f);
  EXPECT_EQ(b.readFloat(kStack + kPitchIn), 0.25f);
  EXPECT_EQ(b.readFloat(kStack + kThird), 0.0f);  // the pitch did not move
  b.expectDropped("after use");
}

struct PitchCase {
  std::string name;
  float pitch, total, third;
  // dp is pitch plus total held to the limits [-1, 1], minus pitch: 0.75 + 0.5 stops at 1, so dp =
  // 0.25.
  float dp;        // the change that reaches the points and the input
  // When the pitch moves, a third value below 0.11 becomes 0.11; a larger one or a NaN is kept,
  // and with dp = 0 it is left alone.
  float thirdAfter;
};

TEST(MouseCamera, ThePitchStopsAtItsLimits) {
  const PitchCase cases[] = {
      {"inside the limits", 0.0f, 0.5f, 0.0f, 0.5f, 0.11f},
      {"past the upper limit: only up to it", 0.75f, 0.5f, 0.0f, 0.25f, 0.11f},
      {"past the lower limit", -0.75f, -0.5f, 0.05f, -0.25f, 0.11f},
      {"a larger third value stays", 0.0f, 0.25f, 0.5f, 0.25f, 0.5f},
      {"at the limit: no change, the third value not raised", 1.0f, 0.5f, 0.0f, 0.0f, 0.0f},
      {"a NaN third value stays", 0.0f, 0.5f, kNaN, 0.5f, kNaN},
  };
  CameraBench b;
  for (const PitchCase& c : cases) {
    b.prepare();
    b.writeFloat(kCam + kPitch, c.pitch);
    b.writeFloat(kStack + kThird, c.third);
    b.totals(0, c.total);
    b.call();
    // The pitch input gains dp over the divisor 2.
    EXPECT_FLOAT_EQ(b.readFloat(kStack + kPitchIn), c.dp / 2.0f + 0.25f) << c.name;
    const float third = b.readFloat(kStack + kThird);
    if (std::isnan(c.thirdAfter)) {
      EXPECT_TRUE(std::isnan(third)) << c.name;
    } else {
      EXPECT_EQ(third, c.thirdAfter) << c.name;
    }
    EXPECT_EQ(b.readFloat(kCam + kPitch), c.pitch) << c.name;  // the game's own pitch is not written
    // The first point (level, along +z) rises by dp.
    b.expectPoint(kFirst, 0, 4 * std::sin(c.dp), 4 * std::cos(c.dp), c.name);
    b.expectDropped(c.name);
  }
}

TEST(MouseCamera, APointAtThePivotStaysPut) {
  CameraBench b;
  b.setPoint(kPivot, 1, 2, 3);
  // The first point lies 0.0005 from the pivot, within 0.001, so it stays put; the second, one
  // unit along z, turns by the yaw of 1.
  b.setPoint(kFirst, 1.0005f, 2, 3);
  b.setPoint(kSecond, 1, 2, 4);
  b.totals(1.0f, 0);
  b.call();
  b.expectPoint(kFirst, 1.0005f, 2, 3, "within 0.001");
  b.expectPoint(kSecond, 1 + std::sin(1.0f), 2, 3 + std::cos(1.0f), "one away");
}

// Every case must write nothing, raise no memory error and still drop the totals and call the game
// once.
TEST(MouseCamera, UnusableRecordsDropTheTotalsAndWriteNothing) {
  const struct {
    std::string name;
    u32 cam, sp;
    float divisor;
  } cases[] = {
      {"no camera record", 0, kStack, 2.0f},
      {"a divisor of 0.000001", kCam, kStack, 0.000001f},
      {"a NaN divisor", kCam, kStack, kNaN},
      {"a negative divisor", kCam, kStack, -2.0f},
      {"a camera record among the registers", 0x10000000, kStack, 2.0f},
      {"a camera record across the end of RAM", 0x01FFFF00, kStack, 2.0f},
      {"a camera record that wraps round", 0xFFFFFF00, kStack, 2.0f},
      {"a stack among the registers", kCam, 0x12000000, 2.0f},
      {"a stack that wraps round", kCam, 0xFFFFFFE0, 2.0f},
  };
  CameraBench b;
  for (const auto& c : cases) {
    b.prepare();
    b.writeFloat(kCam + kDivisor, c.divisor);
    b.mem.stores = 0;
    b.setReg(kS1, c.cam);
    b.setReg(kSp, c.sp);
    b.totals(0.5f, 0.5f);
    b.call();
    EXPECT_EQ(b.mem.stores, 0u) << c.name;
    EXPECT_EQ(b.mem.error, "") << c.name;
    b.expectDropped(c.name);
  }
}

// A NaN total is not equal to zero, so it goes down the turning path and the hook stores.
TEST(MouseCamera, ANaNTotalCountsAsATurn) {
  CameraBench b;
  b.totals(kNaN, 0);
  b.call();
  EXPECT_GT(b.mem.stores, 0u);
  b.expectDropped("NaN yaw");
}

}  // namespace
