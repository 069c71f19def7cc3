// The VU transform disc end to end: at build time a headless run collected
// the blocks VU1 looked up, an index line named the loop's block in the boot
// executable, the --vu-recompile tool compiled both and the folder became
// velmire_game_vu. The machine loads that library, finds a compiled block at
// every start the run collected and computes what the interpreter and the
// plain math compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ee/vu_blocks.h"
#include "ee/vu_rounding.h"
#include "machine_fixture.h"
#include "support/vu_transform.h"

namespace {

namespace vt = vu_transform;
using testing_support::MachineFixture;

const std::filesystem::path kBuilt = VELMIRE_VU_TRANSFORM;
constexpr uint32_t kResults = 0x000F0000;  // where the program copies them

// The block starts of the lines of a collection or index file.
std::vector<uint32_t> startsIn(const std::filesystem::path& path) {
  std::vector<uint32_t> starts;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    unsigned start;
    if (!line.starts_with("#") && std::sscanf(line.c_str(), "%x", &start) == 1) starts.push_back(start);
  }
  return starts;
}

struct TransformRun {
  std::vector<uint32_t> results;  // the words the program left at kResults
  uint64_t pairs = 0;             // VU1's instructions
  uint64_t programs = 0;
  std::vector<bool> hits;         // a compiled block found at each start asked for
};

TransformRun runDisc(const std::filesystem::path& programFolder, const std::vector<uint32_t>& starts) {
  MachineFixture f("vu-transform", MachineFixture::headlessOptions(), programFolder);
  Machine& m = *f.machine;
  m.run();
  EXPECT_EQ(m.cpu.stopReason, StopReason::kGameExited) << m.cpu.stopDetail;
  EXPECT_EQ(m.graphics.vu1.error_, "");
  EXPECT_EQ(m.graphics.dmac.error, "");
  TransformRun run;
  for (uint32_t i = 0; i < 4 * vt::kVertices; ++i) run.results.push_back(f.memory->read<uint32_t>(kResults + 4 * i));
  run.pairs = m.graphics.vu1.instructions;
  run.programs = m.graphics.vu1.programs;
  for (const uint32_t start : starts) run.hits.push_back(m.graphics.vu1.findBlock(start) != nullptr);
  return run;
}

TEST(VuTransformDisc, TheLibrarysBlocksRunAsTheInterpreter) {
  std::vector<uint32_t> starts = startsIn(kBuilt / "collected.txt");
  // The program's start, the loop's head after each delay slot and its end.
  ASSERT_EQ(starts, (std::vector<uint32_t>{0x00, 0x38, 0x90}));
  const std::vector<uint32_t> indexed = startsIn(kBuilt / "index.txt");
  ASSERT_EQ(indexed, std::vector<uint32_t>{0x38});

  const TransformRun interpreted = runDisc(VELMIRE_FIXTURE_DIR, starts);
  const TransformRun compiled = runDisc(kBuilt / "lib", starts);
  EXPECT_EQ(interpreted.hits, std::vector<bool>(starts.size(), false));
  EXPECT_EQ(compiled.hits, std::vector<bool>(starts.size(), true));

  EXPECT_EQ(interpreted.programs, 1u);
  EXPECT_EQ(compiled.programs, 1u);
  EXPECT_EQ(interpreted.pairs, vt::kPairs);
  EXPECT_EQ(compiled.pairs, interpreted.pairs);
  EXPECT_EQ(compiled.results, interpreted.results);

  const TowardZeroRounding rounding;  // the plain math rounds as the VU does
  for (uint32_t i = 0; i < vt::kVertices; ++i) {
    const vt::Fixed want = vt::transform(vt::vertex(i));
    for (uint32_t lane = 0; lane < 4; ++lane) {
      ASSERT_EQ(static_cast<int32_t>(compiled.results[4 * i + lane]), want[lane]) << "vertex " << i << " lane " << lane;
    }
  }
}

}  // namespace
