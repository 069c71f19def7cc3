#pragma once
// The player as the sprint hooks find it, for the tests and the benchmark:
// the actor, its motion record and a 33-bone skeleton. Bone 0 holds bone 1;
// bone 1 holds 2, 31 and 32; bone 2 holds three chains, 3 to 10, 11 to 18
// and 19 to 30 (28 bones below it). Rotations are the identity, positions
// differ per bone and every flag bit is set.
#include <bit>

#include "common/types.h"
#include "ee/memory.h"

namespace sprint_actor {

constexpr u32 kPlayerState = 0xB066C0, kStateWord = 0xB066E4, kActorWord = 0xB06880;
constexpr u32 kRunning = 15;
constexpr u32 kActor = 0x1A0000, kMotion = 0x1A8000, kSkeleton = 0x1B0000, kBones = 0x1B8000;
constexpr u32 kMultiplier = kActor + 0x138, kCounter = kMotion + 0xA0;
constexpr u32 kBoneCount = 33;
constexpr u32 kChild = 0x64, kSibling = 0x68, kFlags = 0x6E;

constexpr u32 bone(u32 i) { return kBones + 128 * i; }

inline void writeFloat(Memory& mem, u32 address, float value) { mem.write<u32>(address, std::bit_cast<u32>(value)); }

inline void writePlayer(Memory& mem) {
  mem.write<u32>(kActorWord, kActor);
  mem.write<u32>(kStateWord, kRunning);
  mem.write<u32>(kActor + 0x104, kMotion);
  writeFloat(mem, kMultiplier, 1.0f);
  mem.write<u32>(kMotion + 0x11C, kSkeleton);
  mem.write<u32>(kSkeleton + 0x10, kBones);
  mem.write<u32>(kSkeleton + 0x14, kBoneCount);
  for (u32 i = 0; i < kBoneCount; ++i) {
    writeFloat(mem, bone(i) + 0x0C, 1.0f);
    const float p[4] = {0.5f * static_cast<float>(i), 10.0f - static_cast<float>(i), 2.0f, 1.0f};
    for (u32 k = 0; k < 4; ++k) writeFloat(mem, bone(i) + 0x10 + 4 * k, p[k]);
    mem.write<u16>(bone(i) + kFlags, 0xFFFF);
  }
  const auto link = [&](u32 from, u32 field, u32 to) { mem.write<u32>(bone(from) + field, bone(to)); };
  link(0, kChild, 1);
  link(1, kChild, 2);
  link(2, kSibling, 31);
  link(31, kSibling, 32);
  link(2, kChild, 3);
  link(3, kSibling, 11);
  link(11, kSibling, 19);
  for (u32 i = 3; i < 30; ++i) {
    if (i != 10 && i != 18) link(i, kChild, i + 1);
  }
}

}  // namespace sprint_actor
