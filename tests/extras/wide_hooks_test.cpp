// The 16:9 hooks: the frame counter, the UI-layer chain with its flag, the
// projection's aspect and the arguments of the two screen-size calls.
#include <gtest/gtest.h>

#include <string>

#include "extras/game_hooks.h"
#include "extras/hook_bench.h"
#include "gs/graphics.h"

namespace {

using hook_bench::gameCall;
using hook_bench::HookBench;
using namespace hook_bench;

// The hooked function's address; each case puts pc on it and npc on the word after, as a call into
// the function leaves them.
constexpr u32 kArgs = 0x775328;

// One caller of the hooked function: the 16:9 switch, the return address in ra, whether the game's
// own function runs, and the registers expected afterwards.
struct ArgsCase {
  std::string name;
  bool wide;
  u32 ra;
  bool gameRuns;
  u64 a1High, a1, a3;  // after the call; a1's upper half was a1High
};

// In 16:9 the caller at 0x4448D8 goes straight back to ra without the game's function, and the
// caller at 0x776728 gets new a1 and a3 before it runs. Any other caller, or 4:3, keeps both
// arguments. The upper 64 bits of a1 and a3 and the v0 register (2) come through untouched in
// every case.
TEST(WideArgs, ChangesOnlyTheTwoCallersIn16By9) {
  constexpr u64 kA1Before = 0x1111, kA3Before = 0x3333, kHigh = 0xAAAABBBBCCCCDDDD, kV0 = 0x5150;
  const ArgsCase cases[] = {
      {"16:9, the caller whose adjustment is skipped", true, 0x4448D8, false, kHigh, kA1Before, kA3Before},
      {"16:9, the screen-size caller", true, 0x776728, true, kHigh, 0x6D80, 0x2380},
      {"16:9, another caller", true, 0x776720, true, kHigh, kA1Before, kA3Before},
      {"4:3, the skipped caller runs the function", false, 0x4448D8, true, kHigh, kA1Before, kA3Before},
      {"4:3, the screen-size caller keeps its arguments", false, 0x776728, true, kHigh, kA1Before, kA3Before},
  };
  HookBench b;
  for (const ArgsCase& c : cases) {
    gameCall = {};
    wideScreenOn = c.wide;
    b.cpu.s.pc = kArgs;
    b.cpu.s.npc = kArgs + 4;
    b.setReg(kRa, 0xFFFFFFFF00000000ull | c.ra);  // only the low 32 bits count
    // Upper halves filled so that a write of the whole 128-bit register would show up in the
    // checks below.
    b.cpu.s.gpr[kA1].ud[1] = kHigh;
    b.cpu.s.gpr[kA3].ud[1] = kHigh;
    b.setReg(kA1, kA1Before);
    b.setReg(kA3, kA3Before);
    b.setReg(2, kV0);
    // The value returned is where execution goes on: kArgs when the game's function runs,
    // otherwise the low word of ra, for example 0x4448D8 although ra's upper word is all ones.
    const u32 left = hookWideArgs(b.cpu, kArgs);
    EXPECT_EQ(gameCall.calls, c.gameRuns ? 1 : 0) << c.name;
    EXPECT_EQ(left, c.gameRuns ? kArgs : c.ra) << c.name;
    EXPECT_EQ(b.cpu.s.pc, c.gameRuns ? kArgs : c.ra) << c.name;
    EXPECT_EQ(b.cpu.s.npc, (c.gameRuns ? kArgs : c.ra) + 4) << c.name;
    EXPECT_EQ(b.cpu.s.gpr[kA1].ud[0], c.a1) << c.name;
    EXPECT_EQ(b.cpu.s.gpr[kA3].ud[0], c.a3) << c.name;
    EXPECT_EQ(b.cpu.s.gpr[kA1].ud[1], c.a1High) << c.name;
    EXPECT_EQ(b.cpu.s.gpr[kA3].ud[1], c.a1High) << c.name;
    EXPECT_EQ(b.cpu.s.gpr[2].ud[0], kV0) << c.name;
  }
}

// wideScreenOn is read at each call, so a change takes effect on the very next one.
TEST(WideArgs, ATurnOfTheSwitchActsOnTheNextCall) {
  HookBench b;
  b.setReg(kRa, 0x4448D8);
  b.cpu.s.pc = kArgs;
  b.cpu.s.npc = kArgs + 4;
  // The switch is off here, so even the caller that 16:9 skips runs the game's function.
  hookWideArgs(b.cpu, kArgs);
  EXPECT_EQ(gameCall.calls, 1);
  wideScreenOn = true;
  EXPECT_EQ(hookWideArgs(b.cpu, kArgs), 0x4448D8u);
  EXPECT_EQ(gameCall.calls, 1);
  wideScreenOn = false;
  // The skipped call left pc at the return address, so pc and npc go back to the hook before it is
  // called again.
  b.cpu.s.pc = kArgs;
  b.cpu.s.npc = kArgs + 4;
  hookWideArgs(b.cpu, kArgs);
  EXPECT_EQ(gameCall.calls, 2);
}

// With the switch on, f13 is multiplied by 0.75: 1.3333334 becomes 1.0 and -2.0 becomes -1.5. The
// game's function runs on all three calls.
TEST(WideProjection, SqueezesTheAspectIn16By9Only) {
  HookBench b;
  b.cpu.s.fpr[13] = 1.3333334f;
  hookWideProjection(b.cpu, 0x752698);
  EXPECT_EQ(b.cpu.s.fpr[13], 1.3333334f);
  wideScreenOn = true;
  hookWideProjection(b.cpu, 0x752698);
  EXPECT_EQ(b.cpu.s.fpr[13], 1.0f);
  b.cpu.s.fpr[13] = -2.0f;
  hookWideProjection(b.cpu, 0x752698);
  EXPECT_EQ(b.cpu.s.fpr[13], -1.5f);
  EXPECT_EQ(gameCall.calls, 3);
}

// With no inputs set in gameHooks(), the hook leaves f13 as it is, even though wideScreenOn is
// set.
TEST(WideProjection, WithoutTheRunsInputsItIs4By3) {
  HookBench b;
  wideScreenOn = true;
  gameHooks().inputs = nullptr;
  b.cpu.s.fpr[13] = 2.0f;
  hookWideProjection(b.cpu, 0x752698);
  EXPECT_EQ(b.cpu.s.fpr[13], 2.0f);
}

TEST(FrameCount, CountsEveryCallOfThePerFrameFunction) {
  HookBench b;
  for (u64 k = 1; k <= 3; ++k) {
    hookFrameCount(b.cpu, 0x5012A0);
    EXPECT_EQ(gameHooks().gameFrameCounter, k);
    EXPECT_EQ(gameCall.calls, static_cast<int>(k));
  }
}

// The hook keeps the low 28 bits of the words at 0xADF230 and 0xADF240, so 0x30ABC120 becomes
// 0x0ABC120. After each frame-counter change, the first three records are flagged. One call before
// any frame plus five per frame gives 11 records. Those 11 and the two frame calls make 13 game
// calls.
TEST(UiLayerChain, TheFirstThreeCallsAfterAFrameChangeMarkTheLayer) {
  HookBench b;
  Graphics graphics(b.mem);
  b.mem.graphics = &graphics;
  b.mem.write<u32>(0xADF230, 0x30ABC120);  // the chain's start, with bits above the 28 kept
  b.mem.write<u32>(0xADF240, 0x00DEF340);
  const auto call = [&] {
    hookUiLayerChain(b.cpu, 0x435D40);
    EXPECT_GT(graphics.uiLayerWrites, 0u);
    // uiLayerChains is indexed as a ring, so the newest record is at (writes - 1) modulo its size.
    return graphics.uiLayerChains[(graphics.uiLayerWrites - 1) % graphics.uiLayerChains.size()];
  };
  // Before the per-frame function has run: a long run of repeats.
  Graphics::UiLayerChain chain = call();
  EXPECT_FALSE(chain.flag);
  EXPECT_EQ(chain.start, 0x0ABC120u);
  EXPECT_EQ(chain.end, 0x0DEF340u);
  for (int frame = 1; frame <= 2; ++frame) {
    hookFrameCount(b.cpu, 0x5012A0);
    for (const bool flag : {true, true, true, false, false}) EXPECT_EQ(call().flag, flag) << frame;
  }
  EXPECT_EQ(graphics.uiLayerWrites, 11u);
  EXPECT_EQ(gameCall.calls, 13);
  // b is declared before graphics and outlives it, so its memory must not keep the pointer.
  b.mem.graphics = nullptr;
}

TEST(UiLayerChain, WithoutTheGraphicsHubOnlyTheGameRuns) {
  HookBench b;
  hookUiLayerChain(b.cpu, 0x435D40);
  EXPECT_EQ(gameCall.calls, 1);
  EXPECT_EQ(gameHooks().uiLayerRepeatCount, GameHooks::kUiLayerRepeatStart);
}

}  // namespace
