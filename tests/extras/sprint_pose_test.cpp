// The sprint's running pose: bone 2's lean, the bases the changes are made
// from, the smoothed positions, the cases that leave the pose alone, and the
// dirty flags through the bone tree.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"
#include "extras/sprint.h"
#include "extras/sprint_actor.h"

namespace {

using namespace hook_bench;
using namespace sprint_actor;

constexpr u32 kEntry = 0x799FB8;
constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
constexpr Quat kIdentity = {0, 0, 0, 1};

struct PoseBench : HookBench {
  PoseBench() {
    writePlayer(mem);
    inputs.sprintEnabled = true;
    setReg(kA0, kActor);
  }
  void call(float ramp) {
    gameHooks().sprintRamp = ramp;
    hookSprintMotion(cpu, kEntry);
  }
  Quat readQuat(u32 address) {
    return {readFloat(address), readFloat(address + 4), readFloat(address + 8), readFloat(address + 12)};
  }
  void writeQuat(u32 address, const Quat& q) {
    const float f[4] = {q.x, q.y, q.z, q.w};
    for (u32 k = 0; k < 4; ++k) writeFloat(address + 4 * k, f[k]);
  }
  Quat rotation(u32 i) { return readQuat(bone(i)); }
  Quat position(u32 i) { return readQuat(bone(i) + 0x10); }
};

void expectSame(const Quat& a, const Quat& b, const std::string& what) {
  EXPECT_EQ(std::bit_cast<u32>(a.x), std::bit_cast<u32>(b.x)) << what << " x";
  EXPECT_EQ(std::bit_cast<u32>(a.y), std::bit_cast<u32>(b.y)) << what << " y";
  EXPECT_EQ(std::bit_cast<u32>(a.z), std::bit_cast<u32>(b.z)) << what << " z";
  EXPECT_EQ(std::bit_cast<u32>(a.w), std::bit_cast<u32>(b.w)) << what << " w";
}

Quat lean(float ramp) {
  const float a = -24 * ramp * kPi / 360;
  return {std::sin(a), 0, 0, std::cos(a)};
}

TEST(SprintPose, IdentityBonesLeanBone2AboutX) {
  for (const float ramp : {1.0f, 0.5f, 1.0f / 14}) {
    PoseBench b;
    b.call(ramp);
    expectSame(b.rotation(2), lean(ramp), "ramp " + std::to_string(ramp));
    const double degrees = -24.0 * ramp;
    EXPECT_NEAR(b.rotation(2).x, std::sin(degrees * std::numbers::pi / 360), 1e-6);
    EXPECT_EQ(gameCall.calls, 1);
  }
}

TEST(SprintPose, TheSameRampGivesTheSameRotationAndARewrittenBoneTakesTheNewBase) {
  PoseBench b;
  b.call(1);
  const Quat first = b.rotation(2);
  const Quat turn = b.rotation(11);
  b.call(1);
  expectSame(b.rotation(2), first, "second call");  // not a doubled lean
  expectSame(b.rotation(11), turn, "bone 11, second call");
  // The game turns bone 2 a quarter about y: the lean is applied to that.
  const float h = std::sqrt(0.5f);
  const Quat game = {0, h, 0, h};
  b.writeQuat(bone(2), game);
  b.call(1);
  expectSame(b.rotation(2), lean(1) * game, "rewritten");
  EXPECT_TRUE(sameFloats(gameHooks().boneRotationBase[2], game));
}

TEST(SprintPose, TheSmoothedPositionFollowsOncePerGameUpdate) {
  PoseBench b;
  const Quat p1 = b.position(31);
  b.call(1);
  // Fresh: the swing about the smoothed position is 0 and only the drop,
  // carried into bone 2's frame, moves the bone.
  const Quat f = lean(1);  // bones 1 and 4 are the identity
  const Quat d = conj(f) * Quat{0, -6, 0, 0} * f;
  expectSame(b.position(31), Quat{p1.x + d.x, p1.y + d.y, p1.z + d.z, p1.w}, "first call");
  const Quat once = b.position(31);
  b.call(1);
  b.call(1);
  expectSame(b.position(31), once, "no game update");
  // The game moves the bone: the smoothed position moves a 24th toward it,
  // once however many calls follow.
  const Quat p2 = {p1.x + 24, p1.y - 48, p1.z, 1};
  b.writeQuat(bone(31) + 0x10, p2);
  const float s = std::bit_cast<float>(0x3EB33334u) + 1;
  const float c = std::bit_cast<float>(0x3D2AAAABu);
  const Quat smoothed = {p1.x + (p2.x - p1.x) * c, p1.y + (p2.y - p1.y) * c, p1.z, 1};
  const Quat want = {(p2.x - smoothed.x) * s + smoothed.x + d.x, (p2.y - smoothed.y) * s + smoothed.y + d.y,
                     (p2.z - smoothed.z) * s + smoothed.z + d.z, 1};
  for (int k = 0; k < 3; ++k) {
    b.call(1);
    expectSame(b.position(31), want, "after the game's update, call " + std::to_string(k));
  }
  EXPECT_NEAR(b.position(31).x, p1.x + 24 + 23 * 0.35f, 1e-4);  // the swing of 23 of the 24 units grows by 0.35
}

struct LeftAlone {
  std::string name;
  u32 address, value;
};

TEST(SprintPose, SkeletonsThatDoNotFitLeaveThePoseAlone) {
  const LeftAlone cases[] = {
      {"32 bones", kSkeleton + 0x14, 32},
      {"no skeleton", kMotion + 0x11C, 0},
      {"no motion record", kActor + 0x104, 0},
      {"no bones", kSkeleton + 0x10, 0},
      {"an actor among the registers", kActorWord, 0x10003000},
      {"an actor whose fields wrap round", kActorWord, 0xFFFFFF00},
      {"a motion record in unmapped space", kActor + 0x104, 0x0A000000},
      {"a skeleton among the registers", kMotion + 0x11C, 0x1000F000},
      {"bones in unmapped space", kSkeleton + 0x10, 0x0A000000},
      {"bones that run past the end of memory", kSkeleton + 0x10, 0x01FFF000},
  };
  for (const LeftAlone& c : cases) {
    PoseBench b;
    b.mem.write<u32>(c.address, c.value);
    if (c.address == kActorWord) b.setReg(kA0, c.value);
    b.call(1);
    EXPECT_TRUE(b.mem.error.empty()) << c.name << ": " << b.mem.error;
    expectSame(b.rotation(2), kIdentity, c.name);
    EXPECT_EQ(b.mem.read<u16>(bone(2) + kFlags), 0xFFFF) << c.name;
    EXPECT_FALSE(gameHooks().boneRotationWritten[2]) << c.name;
    EXPECT_EQ(gameCall.calls, 1) << c.name;
  }
}

TEST(SprintPose, AnotherActorClearsTheCachesOnlyAtRampZero) {
  PoseBench b;
  b.call(0.5f);
  ASSERT_TRUE(gameHooks().bonePositionSmoothedSet[31]);
  const Quat moved = b.position(31);
  b.setReg(kA0, kActor + 0x1000);
  const Quat game = {0, 0, 1, 0};
  b.writeQuat(bone(2), game);
  b.call(0.5f);
  expectSame(b.rotation(2), game, "ramp above 0, another actor");
  EXPECT_TRUE(gameHooks().boneRotationWritten[2]);
  EXPECT_TRUE(gameHooks().bonePositionSmoothedSet[31]);
  b.call(0);
  for (u32 i = 0; i < kBoneCount; ++i) {
    EXPECT_FALSE(gameHooks().boneRotationWritten[i]) << i;
    EXPECT_FALSE(gameHooks().bonePositionWritten[i]) << i;
    EXPECT_FALSE(gameHooks().bonePositionSmoothedSet[i]) << i;
  }
  // The next sprint smooths from the game's position, not from the old one:
  // with the bone back where the pose put it, it is taken as the game's.
  b.setReg(kA0, kActor);
  b.call(0.5f);
  EXPECT_TRUE(sameFloats(gameHooks().bonePositionSmoothed[31], moved));
  // With the sprint switched off and the ramp at 0 the caches go the same way.
  b.inputs.sprintEnabled = false;
  b.call(0);
  EXPECT_FALSE(gameHooks().boneRotationWritten[2]);
  EXPECT_EQ(gameCall.calls, 5);
}

u16 flagsOf(HookBench& b, u32 i) { return b.mem.read<u16>(bone(i) + kFlags); }

TEST(SprintPose, MarkBoneDirtyClearsTheBoneAndEverythingBelowIt) {
  PoseBench b;
  b.mem.write<u16>(bone(5) + kFlags, 0x0018);
  b.mem.write<u16>(bone(6) + kFlags, 0x0000);
  const sprint::SkeletonView view{b.cpu, kBones, true};
  sprint::markBoneDirty(view, bone(2));
  for (u32 i = 0; i < kBoneCount; ++i) {
    const bool below = i >= 2 && i <= 30;
    const u16 before = i == 5 ? 0x0018 : i == 6 ? 0 : 0xFFFF;
    EXPECT_EQ(flagsOf(b, i), below ? (before & ~0x0018) : before) << i;
  }
}

TEST(SprintPose, MarkBoneDirtyEndsOnBrokenChains) {
  const struct {
    std::string name;
    u32 from, field, to;
    bool cycle;  // goes round until the visits run out, before the last chain
  } cases[] = {
      {"a child that leads back up", 10, kChild, bone(2), true},
      {"a bone that is its own sibling", 12, kSibling, bone(12), true},
      {"a child in unmapped space", 10, kChild, 0x0A000000, false},
      {"a sibling among the registers", 18, kSibling, 0x10003000, false},
      {"a link that wraps round", 10, kChild, 0xFFFFFFC0, false},
  };
  for (const auto& c : cases) {
    PoseBench b;
    b.mem.write<u32>(bone(c.from) + c.field, c.to);
    sprint::markBoneDirty(sprint::SkeletonView{b.cpu, kBones, true}, bone(2));
    EXPECT_TRUE(b.mem.error.empty()) << c.name << ": " << b.mem.error;
    EXPECT_EQ(flagsOf(b, c.from), 0xFFE7) << c.name;
    EXPECT_EQ(flagsOf(b, 30), c.cycle ? 0xFFFF : 0xFFE7) << c.name;
    EXPECT_EQ(flagsOf(b, 31), 0xFFFF) << c.name;
  }
}

TEST(SprintPose, MarkBoneDirtyVisitsAtMost256Bones) {
  PoseBench b;
  constexpr u32 kChain = 0x300000, kLength = 300;
  for (u32 k = 0; k < kLength; ++k) {
    b.mem.write<u16>(kChain + 128 * k + kFlags, 0xFFFF);
    if (k + 1 < kLength) b.mem.write<u32>(kChain + 128 * k + kChild, kChain + 128 * (k + 1));
  }
  sprint::markBoneDirty(sprint::SkeletonView{b.cpu, kBones, true}, kChain);
  EXPECT_EQ(b.mem.read<u16>(kChain + 128 * 255 + kFlags), 0xFFE7);
  EXPECT_EQ(b.mem.read<u16>(kChain + 128 * 256 + kFlags), 0xFFFF);
}

}  // namespace
