// The attack turn's step and the mouse camera's turn against a second model
// in python3 (float32 arithmetic, written from the rules): about 2,000 cases
// with facings near the seam, pitches at and past their limits and points
// near the pivot. The model calls the same C library's atan2f, sinf, cosf
// and asinf, so the results agree to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "extras/game_hooks.h"
#include "extras/hook_bench.h"
#include "support/reference_tools.h"
#include "support/temp_dir.h"

namespace {

using namespace hook_bench;

constexpr float kPi = 3.14159265f;
constexpr int64_t kUlpsAllowed = 0;

struct Case {
  std::vector<float> args;
  std::vector<u32> results;  // what the hook wrote
  bool attack;
};

std::string caseLine(const Case& c) {
  std::string line = c.attack ? "A" : "C";
  for (float f : c.args) line += text::format(" {:08x}", std::bit_cast<u32>(f));
  return line;
}

class TurnCases {
public:
  std::mt19937 random{68};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }

  Case attack(HookBench& b) {
    // Facings spread over the circle and packed at the seam; targets in
    // every direction, some straight behind.
    const bool seam = random() % 2 == 0;
    const float facing = seam ? (random() % 2 ? kPi : -kPi) - uniform(-0.01f, 0.01f) : uniform(-kPi, kPi);
    const float px = uniform(-50, 50), pz = uniform(-50, 50);
    const float angle = seam ? -facing + uniform(-0.05f, 0.05f) : uniform(-kPi, kPi);
    const float distance = uniform(0.5f, 40);
    Case c{{facing, px, pz, px + distance * std::sin(angle), pz + distance * std::cos(angle)}, {}, true};
    constexpr u32 kFacing = 0xB067AC;
    b.inputs.attackTurnEnabled = true;
    b.setReg(kA0, 0xB06780);
    const u32 fields[] = {kFacing, 0xB06790, 0xB06798, 0xB06810, 0xB06818};
    for (size_t k = 0; k < std::size(fields); ++k) b.writeFloat(fields[k], c.args[k]);
    b.mem.write<u16>(0xB0683C, 1);
    b.mem.write<u32>(0xB06840, 0);
    gameHooks().attackTurnLeft = 1;
    hookAttackTurn(b.cpu, 0x46C240);
    c.results = {b.mem.read<u32>(kFacing)};
    return c;
  }

  Case camera(HookBench& b) {
    constexpr u32 kCam = 0x200000, kStack = 0x300000;
    const float upper = uniform(0.5f, 1.4f), lower = uniform(-1.4f, -0.5f);
    const int where = static_cast<int>(random() % 4);
    // The pitch inside, at the upper limit, at the lower one; totals that
    // may carry it past them.
    const float pitch = where == 1 ? upper : where == 2 ? lower : uniform(lower, upper);
    const float pivot[3] = {uniform(-100, 100), uniform(-10, 10), uniform(-100, 100)};
    std::vector<float> args = {pitch, upper, lower, uniform(0.5f, 8), uniform(-0.3f, 0.3f), uniform(-0.6f, 0.6f),
                               uniform(-1, 1), uniform(-1, 1), random() % 3 == 0 ? 0.5f : uniform(0, 0.2f)};
    args.insert(args.end(), pivot, pivot + 3);
    for (int point = 0; point < 2; ++point) {
      // Near the pivot (some within 0.001), steep above or below it, or anywhere.
      const int kind = static_cast<int>(random() % 4);
      const float r = kind == 0 ? uniform(0.0008f, 0.0012f) : uniform(1, 30);
      const float yaw = uniform(-kPi, kPi);
      const float elevation = kind == 1 ? (random() % 2 ? 1 : -1) * uniform(1.5f, 1.5707964f) : uniform(-1.2f, 1.2f);
      args.push_back(pivot[0] + r * std::cos(elevation) * std::sin(yaw));
      args.push_back(pivot[1] + r * std::sin(elevation));
      args.push_back(pivot[2] + r * std::cos(elevation) * std::cos(yaw));
    }
    Case c{args, {}, false};
    b.setReg(kS1, kCam);
    b.setReg(kSp, kStack);
    const u32 record[] = {0x1E0, 0x244, 0x248, 0x24C};
    for (size_t k = 0; k < 4; ++k) b.writeFloat(kCam + record[k], args[k]);
    b.inputs.mouseCamera = {args[4], args[5], 1};
    for (u32 k = 0; k < 3; ++k) b.writeFloat(kStack + 0x30 + 4 * k, args[6 + k]);
    const u32 points[] = {0x200, 0x1F0, 0x210};  // the pivot, the first point, the second
    for (u32 k = 0; k < 9; ++k) b.writeFloat(kCam + points[k / 3] + 4 * (k % 3), args[9 + k]);
    hookMouseCamera(b.cpu, 0x44D0C0);
    for (u32 k = 0; k < 3; ++k) c.results.push_back(b.mem.read<u32>(kStack + 0x30 + 4 * k));
    for (u32 k = 3; k < 9; ++k) c.results.push_back(b.mem.read<u32>(kCam + points[k / 3] + 4 * (k % 3)));
    return c;
  }
};

TEST(TurnModel, HooksAgreeWithTheSecondModel) {
  HookBench b;
  TurnCases make;
  std::vector<Case> cases;
  std::string lines;
  for (int k = 0; k < 2000; ++k) {
    cases.push_back(k % 2 == 0 ? make.attack(b) : make.camera(b));
    lines += caseLine(cases.back()) + "\n";
  }
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.write("cases.txt", lines);
  std::istringstream output(testing_support::commandOutput(std::string(VELMIRE_PYTHON) + " " +
                                                           VELMIRE_EXTRAS_REFERENCE_DIR "/turn_model.py " +
                                                           file.string()));
  std::string line;
  size_t compared = 0;
  int differing = 0;
  for (const Case& c : cases) {
    if (!std::getline(output, line)) break;
    std::istringstream words(line);
    std::string word;
    for (u32 result : c.results) {
      words >> word;
      const u32 model = static_cast<u32>(std::stoul(word, nullptr, 16));
      if (ulpsApart(result, model) > kUlpsAllowed && ++differing <= 10) {
        ADD_FAILURE() << caseLine(c) << ": wrote " << std::hex << result << ", the model " << model;
      }
    }
    ++compared;
  }
  EXPECT_EQ(compared, cases.size());
  EXPECT_EQ(differing, 0);
}

}  // namespace
