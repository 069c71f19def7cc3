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
#include "gs/graphics.h"
#include "support/r5900_asm.h"

namespace {

using namespace hook_bench;

constexpr u32 kDriver = 0x100000;
constexpr u32 kResults = 0x180000;
constexpr u32 kResultBytes = 0xA0;
constexpr u32 kCam = 0x200000, kStack = 0x300000;
constexpr u64 kEnough = 100'000;

// An entry that hands every call to the interpreter.
u32 passThrough(Cpu&, u32 entry) { return entry; }

struct Placed {
  const char* label;
  u32 address;
};
constexpr Placed kStubs[] = {{"ui_stub", 0x435D40},      {"camera_stub", 0x44D0C0},
                             {"attack_stub", 0x46C240},  {"frame_stub", 0x5012A0},
                             {"projection_stub", 0x752698}, {"args_stub", 0x775328}};

struct RunBench : HookBench {
  Graphics graphics{mem};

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
    cpu.entries.assign(slotOf(0x776728) + 1, nullptr);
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
  b.run();
  const u32 calls[] = {1, 1, 1, 1, 1, 1};  // the skipped call never reaches the function
  for (u32 k = 0; k < 6; ++k) EXPECT_EQ(b.result(4 * k), calls[k]) << kStubs[k].label;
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
}

TEST(HookRun, WithTheSwitchesOffTheResultsAreThoseOfARunWithoutHooks) {
  RunBench plain(false);
  plain.run();
  EXPECT_EQ(plain.result(0x14), 2u);  // both callers reach the screen-size function
  EXPECT_EQ(plain.result64(0x40), 0x1111u);
  EXPECT_EQ(plain.resultFloat(0x20), 1.3333334f);
  RunBench hooked(true);
  hooked.run();
  EXPECT_TRUE(plain.results() == hooked.results());
  EXPECT_EQ(gameHooks().gameFrameCounter, 1u);  // counted all the same
}

}  // namespace
