#pragma once
// The L3 sprint's view of the player actor: where the game keeps it, its
// motion record and its skeleton, and the pose helpers of the motion hook.
#include <array>

#include "common/types.h"
#include "ee/cpu.h"
#include "extras/quaternion.h"

namespace sprint {

constexpr u32 kPlayerActorWord = 0xB06880;  // u32: the player actor, 0 = none

// The actor record's fields the sprint uses lie in [kActorMotion, kActorEnd).
constexpr u32 kActorMotion = 0x104;      // u32: the motion record, 0 = none
constexpr u32 kActorMultiplier = 0x138;  // float: the speed multiplier, 1.0 neutral
constexpr u32 kActorEnd = 0x13C;
constexpr u32 kMotionCounter = 0xA0;     // s32: advances as the motion plays
constexpr u32 kMotionSkeleton = 0x11C;   // u32: the skeleton record
constexpr u32 kSkeletonBones = 0x10;     // u32: bone 0's record
constexpr u32 kSkeletonCount = 0x14;     // u32: the number of bones
constexpr u32 kSkeletonEnd = 0x18;

// A bone record, 128 bytes.
constexpr u32 kBoneBytes = 128;
constexpr u32 kBoneRotation = 0x00;  // quaternion x, y, z, w
constexpr u32 kBonePosition = 0x10;  // x, y, z, w
constexpr u32 kBoneChild = 0x64;     // u32: the first child bone, 0 = none
constexpr u32 kBoneSibling = 0x68;   // u32: the next sibling bone, 0 = none
constexpr u32 kBoneFlags = 0x6E;     // u16
constexpr u32 kBoneLinksEnd = 0x70;  // the links and the flags lie in [kBoneChild, kBoneLinksEnd)
// Cleared on a bone whose pose changed, and on everything below it: the
// game then works out their matrices again.
constexpr u16 kBoneDirtyFlags = 0x0018;
// A chain visits no more bones than this: a broken one (a cycle) ends.
constexpr int kMaxDirtyVisits = 256;

// The player's skeleton: `bones` is bone 0's record. Valid only when the
// actor has a motion record and a skeleton of the full bone count, and all
// its bone records are memory.
struct SkeletonView {
  Cpu& cpu;
  u32 bones = 0;
  bool valid = false;
};

SkeletonView findSkeleton(Cpu& cpu, u32 actor);
// The game's own rotation of bone i: the bone's rotation, unless it still
// holds what the pose wrote, which then stands for the rotation it was made
// from.
Quat baseRotation(const SkeletonView& view, u32 i);
// Writes L, carried into the frame P, applied to bone i's game rotation.
void rotateBone(const SkeletonView& view, u32 i, const Quat& p, const Quat& l);
// Writes bone i's position with its swing about its smoothed position scaled
// by s and moved by v carried into the frame P.
void offsetBone(const SkeletonView& view, u32 i, const Quat& p, float s, const std::array<float, 3>& v);
// Clears the dirty flags of the bone at `bone` and of every bone below it,
// depth first, children in sibling order.
void markBoneDirty(const SkeletonView& view, u32 bone);

}  // namespace sprint
