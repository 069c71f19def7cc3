// What the game hooks cost. Through the run loop: 10 million calls of an
// entry that stands for a small recompiled function (16 register operations,
// then an exit to its own start, the next call), bare and with the frame
// counter's hook in front of it; the rounds alternate and the best of each
// counts. Alone: the mouse-camera hook turning both camera points, per call,
// and one frame of the sprint at full speed (its hook holding the motion
// counter back, then the running pose on a 33-bone skeleton whose bone 2 has
// 28 bones below it), each against the 16.7 ms of a frame.
// Run a release build: build/release/bench/bench_game_hooks [millions of calls]
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "best_time.h"
#include "ee/cpu.h"
#include "ee/memory.h"
#include "extras/game_hooks.h"
#include "extras/sprint_actor.h"
#include "recomp/runtime.h"

namespace {

constexpr u64 kDefaultMillions = 10;
constexpr int kRounds = 5;
constexpr u32 kFunction = 0x5012A0;    // the frame counter's game function
constexpr u64 kInstructionsPerCall = 16;
constexpr double kMaxHookedRatio = 1.2;  // hooked time / bare time
constexpr double kFrameSeconds = 1.0 / 60;
constexpr double kMaxCameraShare = 0.00005;  // of a frame, per call
constexpr double kMaxSprintShare = 0.0001;   // of a frame, both sprint hooks
constexpr u32 kCam = 0x200000, kStack = 0x300000;

// Sixteen register operations in the form generated code has, then the exit.
uint32_t smallFunction(Cpu& c, uint32_t entry) {
  CpuState& s = c.s;
  uint64_t n = 0;
  for (int k = 0; k < 4; ++k) {
    ++n; RC_R(2) = RC_R(2) + RC_R(4);
    ++n; RC_R(3) = RC_R(3) ^ (RC_R(2) << 3);
    ++n; RC_R(4) = RC_R(4) + 1;
    ++n; RC_R(5) = RC_R(5) | (RC_R(3) >> 7);
  }
  RC_EXIT(entry);
}

double runCalls(Cpu& cpu, u64 calls) {
  cpu.stopReason = StopReason::kRunning;
  cpu.executed = 0;
  cpu.nextTick = Cpu::kTickInterval;
  cpu.s.pc = kFunction;
  cpu.s.npc = kFunction + 4;
  const auto start = std::chrono::steady_clock::now();
  cpu.run(calls * kInstructionsPerCall);
  return secondsSince(start);
}

float readFloat(Memory& mem, u32 address) { return std::bit_cast<float>(mem.read<u32>(address)); }

}  // namespace

int main(int argc, char** argv) {
  const u64 millions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMillions;
  const u64 calls = (millions > 0 ? millions : kDefaultMillions) * 1'000'000;
  auto memory = std::make_unique<Memory>();
  Cpu cpu(*memory);
  cpu.entries.assign(slotOf(kFunction) + 1, nullptr);
  rc::Function& slot = cpu.entries[slotOf(kFunction)];
  GameHookState inputs;
  gameHooks().inputs = &inputs;
  gameHooks().savedFrameCount = smallFunction;

  BestTime bare, hooked;
  for (int round = 0; round < kRounds; ++round) {
    slot = smallFunction;
    bare.time([&] { runCalls(cpu, calls); });
    slot = hookFrameCount;
    hooked.time([&] { runCalls(cpu, calls); });
  }
  const double ratio = hooked.best / bare.best;
  std::printf("%llu calls through the run loop: bare %.1f ns, with the frame counter %.1f ns a call\n",
              static_cast<unsigned long long>(calls), 1e9 * bare.best / calls, 1e9 * hooked.best / calls);
  std::printf("hooked / bare: %.3f (at most %.1f)\n", ratio, kMaxHookedRatio);

  // A level camera 4 units behind the pivot and a point 3 to its side; the
  // totals turn it a little every call.
  Memory& mem = *memory;
  const auto writeFloat = [&](u32 address, float value) { mem.write<u32>(address, std::bit_cast<u32>(value)); };
  writeFloat(kCam + 0x244, 1.0f);
  writeFloat(kCam + 0x248, -1.0f);
  writeFloat(kCam + 0x24C, 2.0f);
  writeFloat(kCam + 0x1F8, 4.0f);
  writeFloat(kCam + 0x210, 3.0f);
  cpu.s.gpr[17].ud[0] = kCam;
  cpu.s.gpr[29].ud[0] = kStack;
  const u64 cameraCalls = calls / 10;
  BestTime camera;
  for (int round = 0; round < kRounds; ++round) {
    camera.time([&] {
      for (u64 k = 0; k < cameraCalls; ++k) {
        inputs.mouseCamera = {0.001f, (k & 1) != 0 ? 0.001f : -0.001f, 1};
        hookMouseCamera(cpu, 0x44D0C0);
      }
    });
  }
  const double perCall = camera.best / cameraCalls;
  std::printf("mouse camera: %.1f ns a call, %.7f of a frame (at most %.5f); the point is at %.3f, %.3f, %.3f\n",
              1e9 * perCall, perCall / kFrameSeconds, kMaxCameraShare, readFloat(mem, kCam + 0x1F0),
              readFloat(mem, kCam + 0x1F4), readFloat(mem, kCam + 0x1F8));

  // The player running at full speed: L3 pressed once, then 14 calls of the
  // ramp. Each frame the game advances the motion counter by 100.
  sprint_actor::writePlayer(mem);
  mem.write<u32>(sprint_actor::kCounter, 0);
  InputState input;
  input.pad.buttons = PadState::kL3;
  inputs.liveInput = &input;
  inputs.sprintEnabled = true;
  const auto sprintFrame = [&] {
    mem.write<u32>(sprint_actor::kCounter, mem.read<u32>(sprint_actor::kCounter) + 100);
    cpu.s.gpr[4].ud[0] = sprint_actor::kPlayerState;
    hookSprint(cpu, 0x46E980);
    cpu.s.gpr[4].ud[0] = sprint_actor::kActor;
    hookSprintMotion(cpu, 0x799FB8);
  };
  for (int k = 0; k < 14; ++k) sprintFrame();
  const u64 sprintFrames = calls / 20;
  BestTime sprint;
  for (int round = 0; round < kRounds; ++round) {
    sprint.time([&] {
      for (u64 k = 0; k < sprintFrames; ++k) sprintFrame();
    });
  }
  const double perFrame = sprint.best / sprintFrames;
  std::printf("sprint at ramp %.2f: %.1f ns a frame, %.7f of a frame (at most %.4f); bone 2 at %.5f, %.5f\n",
              gameHooks().sprintRamp, 1e9 * perFrame, perFrame / kFrameSeconds, kMaxSprintShare,
              readFloat(mem, sprint_actor::bone(2)), readFloat(mem, sprint_actor::bone(2) + 12));
  return ratio <= kMaxHookedRatio && perCall / kFrameSeconds <= kMaxCameraShare &&
                 perFrame / kFrameSeconds <= kMaxSprintShare
             ? 0
             : 1;
}
