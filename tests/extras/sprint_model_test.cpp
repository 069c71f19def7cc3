// The L3 sprint against a second model in python3 (float32 arithmetic,
// written from the rules): a 300-call sequence of the sprint hook with
// presses, state changes, counter advances and multipliers of the game's,
// equal to the bit; and the Hamilton product and the motion hook's pose on
// random unit quaternions, ramps and positions, within 2 ulp (the model's
// sines and cosines are double results rounded, which may differ from the
// C library's single-precision ones in the last bit).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "extras/game_hooks.h"
#include "extras/hook_bench.h"
#include "extras/sprint_actor.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace hook_bench;
using namespace sprint_actor;

constexpr int64_t kUlpsAllowed = 2;
constexpr u32 kOtherMotion = kMotion + 0x400;

struct ModelCase {
  std::string line;
  std::vector<std::string> results;  // what the hooks left, as the model prints it
  bool floats;                       // compared within kUlpsAllowed, else exactly
};

// The model's lines for the cases, in order.
std::vector<std::string> runModel(const std::vector<ModelCase>& cases) {
  std::string lines;
  for (const ModelCase& c : cases) lines += c.line + "\n";
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.write("cases.txt", lines);
  std::istringstream output(testing_support::commandOutput(std::string(VELMIRE_PYTHON) + " " +
                                                           VELMIRE_EXTRAS_REFERENCE_DIR "/sprint_model.py " +
                                                           file.string()));
  std::vector<std::string> model;
  for (std::string line; std::getline(output, line);) model.push_back(line);
  return model;
}

std::string hex(float f) { return text::format("{:08x}", std::bit_cast<u32>(f)); }
std::string hex(const Quat& q) { return hex(q.x) + " " + hex(q.y) + " " + hex(q.z) + " " + hex(q.w); }

struct SprintCases : HookBench {
  std::mt19937 random{69};
  InputState input;

  SprintCases() {
    writePlayer(mem);
    inputs.sprintEnabled = true;
    inputs.liveInput = &input;
  }
  bool chance(u32 n) { return random() % n == 0; }
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

  // Presses held for a few calls, long runs in and out of the running
  // state, advances of every kind, now and then a motion record of another
  // motion or a multiplier the game sets.
  std::vector<ModelCase> sequence(int calls) {
    std::vector<ModelCase> cases;
    bool l3 = false, running = true;
    u32 record = kMotion;
    setReg(kA0, kPlayerState);
    for (int k = 0; k < calls; ++k) {
      l3 = l3 ? !chance(2) : chance(40);
      if (chance(25)) running = !running;
      if (chance(40)) record = record == kMotion ? kOtherMotion : kMotion;
      s32 counter = static_cast<s32>(mem.read<u32>(record + 0xA0));
      const u32 kind = random() % 10;
      counter += kind < 2 ? 0 : kind < 8 ? static_cast<s32>(random() % 200 + 1)
                          : kind < 9 ? -static_cast<s32>(random() % 300 + 1) : static_cast<s32>(4000 + random() % 200);
      std::string multiplier = "-";
      if (chance(50)) {
        const float values[] = {0.5f, 1.0f, 1.25f};
        const float value = values[random() % 3];
        writeFloat(kMultiplier, value);
        multiplier = hex(value);
      }
      input.pad.buttons = l3 ? PadState::kL3 : 0;
      mem.write<u32>(kStateWord, running ? kRunning : 4);
      mem.write<u32>(kActor + 0x104, record);
      mem.write<u32>(record + 0xA0, static_cast<u32>(counter));
      hookSprint(cpu, 0x46E980);
      cases.push_back({text::format("S {} {} {:x} {} {}", l3 ? 1 : 0, running ? kRunning : 4, record, counter,
                                    multiplier),
                       {text::format("{:08x}", mem.read<u32>(kMultiplier)),
                        text::format("{}", static_cast<s32>(mem.read<u32>(record + 0xA0)))},
                       false});
    }
    return cases;
  }

  Quat unitQuat() {
    std::normal_distribution<float> normal;
    const Quat q = {normal(random), normal(random), normal(random), normal(random)};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / n, q.y / n, q.z / n, q.w / n};
  }
  Quat position() { return {uniform(-50, 50), uniform(-50, 50), uniform(-50, 50), uniform(0.5f, 2)}; }
  void writeQuat(u32 address, const Quat& q) {
    const float f[4] = {q.x, q.y, q.z, q.w};
    for (u32 k = 0; k < 4; ++k) writeFloat(address + 4 * k, f[k]);
  }
  Quat readQuat(u32 address) {
    return {readFloat(address), readFloat(address + 4), readFloat(address + 8), readFloat(address + 12)};
  }

  ModelCase product() {
    const Quat a = unitQuat(), b = unitQuat();
    return {"H " + hex(a) + " " + hex(b), {hex(a * b)}, true};
  }

  // Two motion calls on fresh caches; between them the game moves bones 31
  // and 32.
  ModelCase pose() {
    const float ramps[] = {1.0f, 0.125f, uniform(0.001f, 1)};
    const float ramp = ramps[random() % 3];
    const Quat q[4] = {unitQuat(), unitQuat(), unitQuat(), unitQuat()};
    const u32 rotated[4] = {1, 2, 4, 11};
    Quat p[4] = {position(), position(), {}, {}};
    for (u32 k = 0; k < 2; ++k) {
      p[2 + k] = {p[k].x + uniform(-3, 3), p[k].y + uniform(-3, 3), p[k].z + uniform(-3, 3), p[k].w};
    }
    std::string line = "P " + hex(ramp);
    for (u32 k = 0; k < 4; ++k) line += " " + hex(q[k]);
    for (u32 k = 0; k < 4; ++k) line += " " + hex(p[k]);
    // Ramp 0 for another actor: the caches start afresh.
    gameHooks().sprintRamp = 0;
    setReg(kA0, 0);
    hookSprintMotion(cpu, 0x799FB8);
    for (u32 k = 0; k < 4; ++k) writeQuat(bone(rotated[k]), q[k]);
    for (u32 k = 0; k < 2; ++k) writeQuat(bone(31 + k) + 0x10, p[k]);
    gameHooks().sprintRamp = ramp;
    setReg(kA0, kActor);
    hookSprintMotion(cpu, 0x799FB8);
    std::vector<std::string> results = {hex(readQuat(bone(2))), hex(readQuat(bone(11))),
                                        hex(readQuat(bone(31) + 0x10)), hex(readQuat(bone(32) + 0x10))};
    for (u32 k = 0; k < 2; ++k) writeQuat(bone(31 + k) + 0x10, p[2 + k]);
    hookSprintMotion(cpu, 0x799FB8);
    results.push_back(hex(readQuat(bone(31) + 0x10)));
    results.push_back(hex(readQuat(bone(32) + 0x10)));
    return {line, results, true};
  }
};

// Compares the hooks' results with the model's, word by word.
void compare(const std::vector<ModelCase>& cases) {
  const std::vector<std::string> model = runModel(cases);
  ASSERT_EQ(model.size(), cases.size());
  int differing = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    std::istringstream ours, theirs(model[k]);
    std::string joined;
    for (const std::string& r : cases[k].results) joined += r + " ";
    ours.str(joined);
    for (std::string a, b; ours >> a;) {
      theirs >> b;
      const bool same = cases[k].floats ? ulpsApart(static_cast<u32>(std::stoul(a, nullptr, 16)),
                                                    static_cast<u32>(std::stoul(b, nullptr, 16))) <= kUlpsAllowed
                                        : a == b;
      if (!same && ++differing <= 10) {
        ADD_FAILURE() << "case " << k << ": " << cases[k].line << "\n hooks: " << joined << "\n model: " << model[k];
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(SprintModel, ThreeHundredCallsOfTheSprintHookAgreeToTheBit) {
  SprintCases b;
  const std::vector<ModelCase> cases = b.sequence(300);
  // The sequence reaches full speed, switches off by press and by grace, and
  // holds the counter back.
  int full = 0, held = 0;
  for (const ModelCase& c : cases) full += c.results[0] == "3fc66666";
  for (size_t k = 1; k < cases.size(); ++k) {
    std::istringstream words(cases[k].line);
    std::string letter, l3, state, record, counter;
    words >> letter >> l3 >> state >> record >> counter;
    held += counter != cases[k].results[1];
  }
  EXPECT_GT(full, 20) << full;
  EXPECT_GT(held, 20) << held;
  compare(cases);
}

TEST(SprintModel, ProductsAndPosesAgreeWithin2Ulp) {
  SprintCases b;
  std::vector<ModelCase> cases;
  for (int k = 0; k < 500; ++k) {
    cases.push_back(b.product());
    cases.push_back(b.pose());
  }
  compare(cases);
}

}  // namespace
