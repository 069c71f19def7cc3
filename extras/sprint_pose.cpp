// The sprint's running pose: while the sprint factor is above 0 the player's
// skeleton leans forward by up to 24 degrees at bone 2, bone 11 turns back by
// up to 17 degrees, and bones 31 and 32 swing wider and sit lower. Each call
// starts from the game's own values of the bones, so the changes never pile
// up from call to call.
#include <bit>
#include <cmath>
#include <cstring>

#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "extras/game_memory.h"
#include "extras/sprint.h"

namespace sprint {

namespace {

constexpr int kA0 = 4;
static_assert(sizeof(Quat) == 16);

// The bones the pose moves, and the ones whose rotations give the frames it
// moves them in.
constexpr u32 kRootBone = 1;
constexpr u32 kLeanBone = 2;
constexpr u32 kLeanChildBone = 4;
constexpr u32 kTurnBone = 11;
constexpr u32 kSwingBones[] = {31, 32};

// Angles in degrees at full sprint, turned into half-angles in radians for
// the quaternions: degrees x pi / 360.
constexpr float kLeanDegrees = -24;
constexpr float kTurnDegrees = 17;
constexpr float kHalfTurnDegrees = 360;
constexpr float kPi = std::bit_cast<float>(0x40490FDBu);
// The swing about the smoothed position grows up to 1.35 times (1.35 - 1 in
// float), and the bones sit up to 6 units lower.
constexpr float kSwingRange = std::bit_cast<float>(0x3EB33334u);  // 0.35000002
constexpr float kDrop = -6;
constexpr float kSmoothing = std::bit_cast<float>(0x3D2AAAABu);  // 1/24 per game update

u32 boneAddress(const SkeletonView& view, u32 i) { return view.bones + kBoneBytes * i; }

// 16 bytes of a bone record, in place; writes are the game's data changing,
// not stores of its code.
Quat load(Memory& mem, u32 address) {
  Quat q;
  if (const u8* bytes = mem.hostPtr(address, sizeof(Quat))) std::memcpy(&q, bytes, sizeof(Quat));
  return q;
}
void store(Memory& mem, u32 address, const Quat& q) {
  if (u8* bytes = mem.hostPtr(address, sizeof(Quat))) std::memcpy(bytes, &q, sizeof(Quat));
}

Quat halfAngleTurnAboutX(float degrees) {
  const float a = degrees * kPi / kHalfTurnDegrees;
  return {std::sin(a), 0, 0, std::cos(a)};
}

void pose(const SkeletonView& view, float ramp) {
  const Quat q1 = baseRotation(view, kRootBone);
  const float lean = kLeanDegrees * ramp;
  const Quat l1 = halfAngleTurnAboutX(lean);
  rotateBone(view, kLeanBone, q1, l1);
  // The frame of bone 11 and of the swinging bones: the leaned bone 2 (as
  // just written) under bone 1, with bone 4 below it.
  const Quat b2 = baseRotation(view, kLeanBone);
  const Quat b4 = baseRotation(view, kLeanChildBone);
  const Quat r2 = conj(q1) * l1 * q1 * b2;
  const Quat f = q1 * r2 * b4;
  rotateBone(view, kTurnBone, f, halfAngleTurnAboutX(ramp * kTurnDegrees));
  const float s = ramp * kSwingRange + 1;
  const std::array<float, 3> v = {0, kDrop * ramp, 0};
  for (const u32 bone : kSwingBones) offsetBone(view, bone, f, s, v);
}

}  // namespace

SkeletonView findSkeleton(Cpu& cpu, u32 actor) {
  SkeletonView view{cpu};
  Memory& mem = cpu.mem;
  // Each record is the game's pointer: read only where its fields are memory.
  if (!isGameMemory(mem, actor, kActorMotion, kActorEnd)) return view;
  const u32 motion = mem.read<u32>(actor + kActorMotion);
  if (motion == 0 || !isGameMemory(mem, motion, kMotionSkeleton, kMotionSkeleton + 4)) return view;
  const u32 skeleton = mem.read<u32>(motion + kMotionSkeleton);
  if (skeleton == 0 || !isGameMemory(mem, skeleton, kSkeletonBones, kSkeletonEnd)) return view;
  view.bones = mem.read<u32>(skeleton + kSkeletonBones);
  view.valid = view.bones != 0 && mem.read<u32>(skeleton + kSkeletonCount) == GameHooks::kSkeletonBones &&
               isGameMemory(mem, view.bones, 0, kBoneBytes * GameHooks::kSkeletonBones);
  return view;
}

Quat baseRotation(const SkeletonView& view, u32 i) {
  GameHooks& hooks = gameHooks();
  const Quat cur = load(view.cpu.mem, boneAddress(view, i) + kBoneRotation);
  if (!hooks.boneRotationWritten[i] || !sameFloats(cur, hooks.boneRotationLast[i])) hooks.boneRotationBase[i] = cur;
  return hooks.boneRotationBase[i];
}

void rotateBone(const SkeletonView& view, u32 i, const Quat& p, const Quat& l) {
  GameHooks& hooks = gameHooks();
  const Quat r = conj(p) * l * p * baseRotation(view, i);
  store(view.cpu.mem, boneAddress(view, i) + kBoneRotation, r);
  hooks.boneRotationWritten[i] = true;
  hooks.boneRotationLast[i] = r;
  markBoneDirty(view, boneAddress(view, i));
}

void offsetBone(const SkeletonView& view, u32 i, const Quat& p, float s, const std::array<float, 3>& v) {
  GameHooks& hooks = gameHooks();
  const u32 address = boneAddress(view, i) + kBonePosition;
  const Quat cur = load(view.cpu.mem, address);
  Quat& base = hooks.bonePositionBase[i];
  Quat& smoothed = hooks.bonePositionSmoothed[i];
  if (!hooks.bonePositionWritten[i] || !sameFloats(cur, hooks.bonePositionLast[i])) {
    // The game moved the bone since: a new base, and one step of the
    // smoothed position toward it.
    base = cur;
    if (!hooks.bonePositionSmoothedSet[i]) {
      smoothed = cur;
      hooks.bonePositionSmoothedSet[i] = true;
    }
    smoothed.x = smoothed.x + (cur.x - smoothed.x) * kSmoothing;
    smoothed.y = smoothed.y + (cur.y - smoothed.y) * kSmoothing;
    smoothed.z = smoothed.z + (cur.z - smoothed.z) * kSmoothing;
  }
  const Quat d = conj(p) * Quat{v[0], v[1], v[2], 0} * p;
  const Quat moved = {(base.x - smoothed.x) * s + smoothed.x + d.x,  //
                      (base.y - smoothed.y) * s + smoothed.y + d.y,  //
                      (base.z - smoothed.z) * s + smoothed.z + d.z,  //
                      base.w};
  store(view.cpu.mem, address, moved);
  hooks.bonePositionWritten[i] = true;
  hooks.bonePositionLast[i] = moved;
  markBoneDirty(view, boneAddress(view, i));
}

void markBoneDirty(const SkeletonView& view, u32 bone) {
  Memory& mem = view.cpu.mem;
  // Bones still to visit, the next one on top. Each visit takes one and
  // puts back at most two (its next sibling, then its first child, so that
  // the child's whole tree comes before the sibling): kMaxDirtyVisits + 1
  // places suffice.
  std::array<u32, kMaxDirtyVisits + 1> pending;
  size_t waiting = 0;
  pending[waiting++] = bone;
  for (int visits = 0; waiting > 0 && visits < kMaxDirtyVisits; ++visits) {
    const u32 at = pending[--waiting];
    // A link into space that is not memory ends its branch.
    u8* links = gameFields(mem, at, kBoneChild, kBoneLinksEnd);
    if (links == nullptr) continue;
    u16 flags;
    std::memcpy(&flags, links + (kBoneFlags - kBoneChild), sizeof flags);
    flags = static_cast<u16>(flags & ~kBoneDirtyFlags);
    std::memcpy(links + (kBoneFlags - kBoneChild), &flags, sizeof flags);
    u32 child, sibling;
    std::memcpy(&child, links + (kBoneChild - kBoneChild), sizeof child);
    std::memcpy(&sibling, links + (kBoneSibling - kBoneChild), sizeof sibling);
    // The first bone's own siblings lie outside its tree.
    if (visits > 0 && sibling != 0) pending[waiting++] = sibling;
    if (child != 0) pending[waiting++] = child;
  }
}

}  // namespace sprint

u32 hookSprintMotion(Cpu& cpu, u32 entry) {
  using namespace sprint;
  GameHooks& hooks = gameHooks();
  const u32 actor = cpu.mem.read<u32>(kPlayerActorWord);
  const bool enabled = hooks.inputs != nullptr && hooks.inputs->sprintEnabled;
  if (enabled && hooks.sprintRamp > 0 && actor != 0 && static_cast<u32>(cpu.s.gpr[kA0].ud[0]) == actor) {
    const SkeletonView view = findSkeleton(cpu, actor);
    if (view.valid) pose(view, hooks.sprintRamp);
  } else if (hooks.sprintRamp == 0) {
    // The next sprint starts from the game's values.
    hooks.boneRotationWritten.fill(false);
    hooks.bonePositionWritten.fill(false);
    hooks.bonePositionSmoothedSet.fill(false);
  }
  return runGameFunction(hooks.savedSprintMotion, cpu, entry);
}
