// Compiled VU blocks from recompiled-code libraries, loaded by the program's
// own loader: the blocks of the loaded libraries in table order, a VU
// library that appears while the game runs, blocks with --interp (the
// machine builds the registry as it starts), and a library without the stamp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ee/memory.h"
#include "ee/vu_blocks.h"
#include "machine_fixture.h"
#include "port/recompiled_libraries.h"
#include "support/temp_dir.h"
#include "support/vu_block_program.h"
#include "support/vu_unit.h"

namespace {

namespace bp = vu_block_program;
using testing_support::TempDir;
using testing_support::VuUnit;

const std::filesystem::path kLibraries = VELMIRE_RECOMPILED_DEMO;
constexpr const char* kFirst = "velmire_vu_first.so";    // the block at 0 with mark 0xA, one for a wrong start
constexpr const char* kSecond = "velmire_vu_second.so";  // the block at 0 with mark 0xB
constexpr const char* kBoot = "velmire_game.so";
constexpr const char* kVu = "velmire_game_vu.so";
constexpr uint32_t kFirstMark = 0xA, kSecondMark = 0xB;

void copyLibrary(const TempDir& dir, const std::string& from, const std::string& to) {
  std::filesystem::copy_file(kLibraries / from, dir / to, std::filesystem::copy_options::overwrite_existing);
}

// The registry takes its blocks from `libraries` for one test, as the machine installs it.
class Provider {
public:
  explicit Provider(RecompiledLibraries& libraries) {
    setVuBlockProvider([&libraries](std::vector<VuBlockEntry>& out) { libraries.collectVuBlocks(out); });
  }
  ~Provider() { setVuBlockProvider(nullptr); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};

// Runs the test program from 0; the mark its compiled block left (0: none).
uint32_t markOfRun(VuUnit& unit) {
  unit.vi = {};
  unit.vu.run(0);
  EXPECT_EQ(unit.vu.error_, "");
  EXPECT_EQ(unit.vi[2], 6u);
  EXPECT_EQ(unit.vu.endPc_, bp::kEndPc);
  return unit.vi[bp::kMarkRegister];
}

TEST(VuBlockLibraries, TheBlocksOfLoadedLibrariesInTableOrder) {
  for (const bool firstAtStart : {true, false}) {
    SCOPED_TRACE(firstAtStart ? "first library as the main one" : "second library as the main one");
    TempDir dir;
    copyLibrary(dir, firstAtStart ? kFirst : kSecond, kBoot);
    copyLibrary(dir, firstAtStart ? kSecond : kFirst, kVu);
    RecompiledLibraries libraries(dir.path());
    std::vector<VuBlockEntry> blocks;
    libraries.collectVuBlocks(blocks);
    ASSERT_EQ(blocks.size(), 3u);
    // The first library's two blocks (at 0 and 0x48) before or after the second's one.
    EXPECT_EQ(blocks[firstAtStart ? 1 : 2].start, 0x48u);

    const Provider provider(libraries);
    VuUnit unit(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
    // The block for another start is never taken at 0x40, where its hash is found.
    EXPECT_EQ(markOfRun(unit), firstAtStart ? kFirstMark : kSecondMark);
  }
}

TEST(VuBlockLibraries, AVuLibraryThatAppearsLaterReachesARunningUnit) {
  TempDir dir;
  RecompiledLibraries libraries(dir.path());
  const Provider provider(libraries);
  vuBlocks();
  VuUnit unit(bp::program(VuUnit::kVu1Size), VuUnit::kVu1Size);
  EXPECT_EQ(markOfRun(unit), 0u);

  copyLibrary(dir, kFirst, kVu);
  std::vector<rc::Entry> entries;
  EXPECT_FALSE(libraries.loadReadyLibraries(entries)) << "no marker yet";
  EXPECT_EQ(markOfRun(unit), 0u);
  std::ofstream(dir / "velmire_game_vu.ready").put('\n');
  const int generation = vuBlockGeneration.load();
  EXPECT_TRUE(libraries.loadReadyLibraries(entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(vuBlockGeneration.load(), generation + 1);
  EXPECT_EQ(markOfRun(unit), kFirstMark);
}

// With --interp no EE entry is taken, but the machine's start builds the
// registry, which loads the libraries (on this thread, before anything runs).
TEST(VuBlockLibraries, WithInterpTheMachinesUnitsUseTheBlocks) {
  TempDir dir;
  copyLibrary(dir, kFirst, kBoot);
  RunOptions options = testing_support::MachineFixture::headlessOptions();
  options.interpreterOnly = true;
  testing_support::MachineFixture f("demo-boot", options, dir.path());
  Machine& m = *f.machine;
  EXPECT_NE(m.libraries.table[0].handle, nullptr);
  EXPECT_TRUE(m.cpu.entries.empty());
  EXPECT_EQ(vuBlocks()->size(), 2u);

  // VU0 on the main thread, over its code memory in the EE's address space.
  bp::program(Memory::kVu0CodeSize).copyTo(f.memory->hostPtrSlow(Memory::kVuBase, Memory::kVu0CodeSize));
  m.graphics.vu0.codeChanged();
  m.graphics.vu0.run(0);
  EXPECT_EQ(m.graphics.vu0.error_, "");
  EXPECT_EQ(m.cpu.s.vi[2], 6u);
  EXPECT_EQ(m.cpu.s.vi[bp::kMarkRegister], kFirstMark);

  f.machine.reset();
  EXPECT_TRUE(vuBlocks()->empty()) << "the machine's provider goes with it";
}

TEST(VuBlockLibraries, ALibraryWithoutTheStampIsRefused) {
  TempDir dir;
  copyLibrary(dir, "velmire_vu_unstamped.so", kVu);
  RecompiledLibraries libraries(dir.path());
  std::vector<VuBlockEntry> blocks;
  testing::internal::CaptureStdout();
  libraries.collectVuBlocks(blocks);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "skipping velmire_game_vu.so: built for another version of velmire\n");
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(libraries.table[1].handle, nullptr);
}

}  // namespace
