#pragma once
// The game hooks' tests: an EE with its memory, the hooks' state pointed at
// switches the test holds, and a stand-in for the game functions that notes
// its calls.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ee/cpu.h"
#include "ee/memory.h"
#include "extras/game_hooks.h"

namespace hook_bench {

// What the stand-in game function saw at its last call.
struct GameCall {
  int calls = 0;
  u32 entry = 0;
};
inline GameCall gameCall;

// Stands for the game's function: notes the call and leaves the state as the
// run loop gave it (no progress: the loop would interpret the function).
inline u32 gameFunction(Cpu&, u32 entry) {
  ++gameCall.calls;
  gameCall.entry = entry;
  return entry;
}

inline bool wideScreenOn = false;
inline bool wideScreen() { return wideScreenOn; }

// Distance of two floats' bit patterns in units in the last place; equal
// NaNs are 0 apart.
inline int64_t ulpsApart(u32 a, u32 b) {
  if (std::isnan(std::bit_cast<float>(a)) && std::isnan(std::bit_cast<float>(b))) return 0;
  const auto ordered = [](u32 w) { return w >> 31 ? -int64_t{w & 0x7FFFFFFF} : int64_t{w}; };
  return std::llabs(ordered(a) - ordered(b));
}

constexpr int kA0 = 4, kA1 = 5, kA3 = 7, kS1 = 17, kSp = 29, kRa = 31;

struct HookBench {
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Memory& mem = *memory;
  Cpu cpu{mem};
  GameHookState inputs;

  HookBench() {
    gameHooks().reset();
    gameCall = {};
    wideScreenOn = false;
    inputs.isWideScreen = wideScreen;
    gameHooks().inputs = &inputs;
    // Every hook hands over to the stand-in.
    for (const GameHookSlot& slot : kGameHookSlots) gameHooks().*slot.saved = gameFunction;
  }
  ~HookBench() { gameHooks().reset(); }
  HookBench(const HookBench&) = delete;
  HookBench& operator=(const HookBench&) = delete;

  void setReg(int r, u64 value) { cpu.s.gpr[r].ud[0] = value; }
  float readFloat(u32 address) { return std::bit_cast<float>(mem.read<u32>(address)); }
  void writeFloat(u32 address, float value) { mem.write<u32>(address, std::bit_cast<u32>(value)); }
};

}  // namespace hook_bench
