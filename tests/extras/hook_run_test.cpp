// The game hooks in the run loop: stand-ins for the hooked game functions,
// assembled by GNU as, sit at the game's addresses behind pass-through
// entries (the run loop interprets them); a driver calls each with the
// registers the hooks read. With the switches on the stand-ins see what the
// hooks changed; with them off the run leaves the same results as one
// without hooks.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"
#include "extras/sprint_actor.h"
#include "gs/graphics.h"
#include "support/r5900_asm.h"

namespace {

using namespace hook_bench;

constexpr u32 kDriver = 0x100000;
constexpr u32 kResults = 0x180000;
constexpr u32 kResultBytes = 0xE0;
constexpr u32 kCam = 0x200000, kStack = 0x300000;
constexpr u64 kEnough = 100'000;

// An entry that hands every call to the interpreter.
u32 passThrough(Cpu&, u32 entry) { return entry; }

struct Placed {
  const char* label;
  u32 address;
};
constexpr Placed kStubs[] = {{"ui_stub", 0x435D40},         {"camera_stub", 0x44D0C0}, {"attack_stub", 0x46C240},
                             {"frame_stub", 0x5012A0},      {"projection_stub", 0x752698},
                             {"args_stub", 0x775328},       {"sprint_stub", 0x46E980}, {"motion_stub", 0x799FB8}};

struct RunBench : HookBench {
  Graphics graphics{mem};
  InputState input;

  // The program in place, the game's data set, pass-through entries in the
  // six slots; `hooked` installs the hooks over them.
  explicit RunBench(bool hooked) {
    static const testing_support::AsmTable table("game-hooks");
    gameHooks().reset();
    gameHooks().inputs = &inputs;
    mem.graphics = &graphics;
    for (const Placed& stub : kStubs) place(table, stub.label, stub.address);
    place(table, "caller_skipped", 0x4448D0);
    place(table, "caller_size", 0x776720);
    place(table, "driver", kDriver);
    // The player facing 0 with a target half a radian to the side, an
    // attack button just pressed.
    mem.write<u16>(0xB06698, 0x0080);
    writeFloat(0xB06810, 10 * std::sin(0.5f));
    writeFloat(0xB06818, 10 * std::cos(0.5f));
    mem.write<u16>(0xB0683C, 1);
    // A level camera about the origin, its inputs on the stack.
    writeFloat(kCam + 0x244, 1.0f);
    writeFloat(kCam + 0x248, -1.0f);
    writeFloat(kCam + 0x24C, 2.0f);
    writeFloat(kCam + 0x1F8, 4.0f);
    writeFloat(kCam + 0x210, 3.0f);
    writeFloat(kStack + 0x30, 0.5f);
    mem.write<u32>(0xADF230, 0x00ABC000);
    mem.write<u32>(0xADF240, 0x00ABD000);
    // The player running with its 33-bone skeleton, L3 held.
    sprint_actor::writePlayer(mem);
    mem.write<u32>(sprint_actor::kCounter, 1000);
    input.pad.buttons = PadState::kL3;
    inputs.liveInput = &input;
    cpu.entries.assign(slotOf(0x799FB8) + 1, nullptr);
    for (const Placed& stub : kStubs) cpu.entries[slotOf(stub.address)] = passThrough;
    if (hooked) installGameHooks(cpu);
    cpu.s.pc = kDriver;
    cpu.s.npc = kDriver + 4;
  }
  ~RunBench() { mem.graphics = nullptr; }

  void place(const testing_support::AsmTable& table, const char* label, u32 address) {
    const std::vector<uint32_t> words = table.snippet(label);
    for (size_t k = 0; k < words.size(); ++k) mem.write<u32>(address + 4 * static_cast<u32>(k), words[k]);
  }

  void run() {
    cpu.run(kEnough);
    EXPECT_EQ(cpu.stopReason, StopReason::kBreak) << cpu.stopDetail;
    EXPECT_EQ(cpu.s.pc, 0x77672Cu);  // past the BREAK after the last call
  }
  u32 result(u32 offset) { return mem.read<u32>(kResults + offset); }
  u64 result64(u32 offset) { return mem.read<u64>(kResults + offset); }
  float resultFloat(u32 offset) { return std::bit_cast<float>(result(offset)); }
  std::vector<u32> resultWords(u32 offset, u32 count) {
    std::vector<u32> words;
    for (u32 k = 0; k < count; ++k) words.push_back(result(offset + 4 * k));
    return words;
  }
  std::vector<u32> memoryWords(u32 address, u32 count) {
    std::vector<u32> words;
    for (u32 k = 0; k < count; ++k) words.push_back(mem.read<u32>(address + 4 * k));
    return words;
  }
  std::vector<u8> results() {
    const u8* bytes = mem.hostPtr(kResults, kResultBytes);
    return {bytes, bytes + kResultBytes};
  }
};

TEST(HookRun, WithTheSwitchesOnTheGameSeesTheChanges) {
  RunBench b(true);
  wideScreenOn = true;
  b.inputs.attackTurnEnabled = true;
  b.inputs.mouseCamera = {0.25f, 0.5f, 1};
  b.inputs.sprintEnabled = true;
  b.run();
  const u32 calls[] = {1, 1, 1, 1, 1, 1, 2, 1};  // the skipped call never reaches the function
  const u32 counts[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C};
  for (u32 k = 0; k < 8; ++k) EXPECT_EQ(b.result(counts[k]), calls[k]) << kStubs[k].label;
  EXPECT_EQ(b.resultFloat(0x20), 1.0f);  // 1.3333334 x 0.75
  EXPECT_EQ(b.result64(0x40), 0x6D80u);
  EXPECT_EQ(b.result64(0x48), 0xFFFFFFFFAAAA0000u);
  EXPECT_EQ(b.result64(0x50), 0x2380u);
  EXPECT_EQ(b.result64(0x58), 0xFFFFFFFFAAAA0000u);
  EXPECT_EQ(b.result(0x90), 0x5150u);
  EXPECT_NEAR(b.resultFloat(0x60), 0.5f, 1e-6);
  EXPECT_EQ(b.resultFloat(0x64), 0.5f - 0.25f / 2);
  EXPECT_EQ(b.resultFloat(0x68), 0.25f);                 // dp / divisor
  EXPECT_EQ(b.resultFloat(0x6C), 0.11f);                 // the pitch moved
  EXPECT_NEAR(b.resultFloat(0x70), 4 * std::cos(0.5f) * std::sin(0.25f), 1e-5);
  EXPECT_NEAR(b.resultFloat(0x74), 4 * std::sin(0.5f), 1e-5);
  EXPECT_EQ(gameHooks().gameFrameCounter, 1u);
  ASSERT_EQ(b.graphics.uiLayerWrites, 1u);
  EXPECT_TRUE(b.graphics.uiLayerChains[0].flag);  // the first call after the frame changed
  EXPECT_EQ(b.graphics.uiLayerChains[0].start, 0x00ABC000u);
  EXPECT_EQ(b.graphics.uiLayerChains[0].end, 0x00ABD000u);

  // The sprint: on at the first call, the ramp at 2/14 at the second, whose
  // counter advance of 100 was held back to k / multiplier of it.
  const float step = std::bit_cast<float>(0x3D924925u), range = std::bit_cast<float>(0x3F0CCCCCu);
  const float first = step * range + 1;
  const float k = (first - 1) * std::bit_cast<float>(0x3E4CCCD0u) / range + 1;
  EXPECT_EQ(b.resultFloat(0x94), (step + step) * range + 1);
  EXPECT_EQ(b.result(0x98), 1100 - static_cast<u32>((1 - k / first) * 100));
  EXPECT_LT(b.result(0x98), 1100u);
  // The pose at ramp 2/14: identity bones lean bone 2 about x; the motion
  // function sees the bones as the hook left them.
  const float a = -24 * (step + step) * std::bit_cast<float>(0x40490FDBu) / 360;
  EXPECT_EQ(b.resultWords(0xA0, 4),
            (std::vector<u32>{std::bit_cast<u32>(std::sin(a)), 0, 0, std::bit_cast<u32>(std::cos(a))}));
  const u32 seen[] = {0xB0, 0xC0, 0xD0};
  const u32 written[] = {sprint_actor::bone(11), sprint_actor::bone(31) + 0x10, sprint_actor::bone(32) + 0x10};
  RunBench plain(false);
  plain.run();
  for (u32 j = 0; j < 3; ++j) {
    EXPECT_EQ(b.resultWords(seen[j], 4), b.memoryWords(written[j], 4)) << std::hex << seen[j];
    EXPECT_NE(b.resultWords(seen[j], 4), plain.resultWords(seen[j], 4)) << std::hex << seen[j];
  }
}

TEST(HookRun, WithTheSwitchesOffTheResultsAreThoseOfARunWithoutHooks) {
  RunBench plain(false);
  plain.run();
  EXPECT_EQ(plain.result(0x14), 2u);  // both callers reach the screen-size function
  EXPECT_EQ(plain.result64(0x40), 0x1111u);
  EXPECT_EQ(plain.resultFloat(0x20), 1.3333334f);
  EXPECT_EQ(plain.result(0x18), 2u);
  EXPECT_EQ(plain.result(0x98), 1100u);
  EXPECT_EQ(plain.resultFloat(0x94), 1.0f);
  RunBench hooked(true);
  hooked.run();
  EXPECT_TRUE(plain.results() == hooked.results());
  EXPECT_EQ(gameHooks().gameFrameCounter, 1u);  // counted all the same
}

}  // namespace
