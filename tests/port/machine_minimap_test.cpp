// The minimap in the machine: made in window mode unless --interp (also
// without libraries, when it never shows), updated once per frame before the
// window's messages; none headless or with --interp.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "extras/minimap.h"
#include "port/machine.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

// Notes the minimap's count of updates without a game frame at each pump.
class PumpWindow final : public GameWindow {
public:
  explicit PumpWindow(std::vector<int>& atPump) : atPump_(atPump) {}
  void present(std::span<const u32>, u32, u32) override {}
  void pumpMessages() override { atPump_.push_back(activeMinimap != nullptr ? activeMinimap->stalledFrames : -1); }
  bool gone() const override { return false; }

private:
  std::vector<int>& atPump_;
};

struct MinimapMachine {
  Memory memory;
  RunOptions options;
  Iso9660 disc;
  ElfImage elf;
  std::vector<int> atPump;
  std::unique_ptr<Machine> machine;

  MinimapMachine(const std::filesystem::path& folder, bool headless, bool interp) {
    options.headless = headless;
    options.interpreterOnly = interp;
    std::string error;
    EXPECT_TRUE(loadElf(testing_support::fileBytes(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "demo-boot.elf"),
                        memory, elf, error))
        << error;
    MachineInput input;
    input.makeWindow = [this](PadInput&, int, int) { return std::make_unique<PumpWindow>(atPump); };
    input.audioDevice = [](const platform::AudioFormat&, platform::AudioFill) { return nullptr; };
    machine = std::make_unique<Machine>(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc, folder / "base",
                                        folder / "program", std::move(input));
  }
};

TEST(MachineMinimap, HeadlessOrInterpretedThereIsNone) {
  struct Case {
    const char* name;
    bool headless, interp;
  } cases[] = {{"headless", true, false}, {"headless --interp", true, true}, {"window --interp", false, true}};
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    MinimapMachine m(dir.path(), c.headless, c.interp);
    EXPECT_EQ(activeMinimap, nullptr) << c.name;
    EXPECT_FALSE(static_cast<bool>(m.machine->frame.minimap)) << c.name;
  }
}

TEST(MachineMinimap, InTheWindowItUpdatesOncePerFrameBeforeThePump) {
  testing_support::TempDir dir;
  MinimapMachine m(dir.path(), false, false);
  ASSERT_NE(activeMinimap, nullptr);
  EXPECT_EQ(&activeMinimap->disc, &m.disc);
  const int start = activeMinimap->stalledFrames;
  for (int frame = 0; frame < 3; ++frame) frameCallback(m.machine->frame);
  // No library: no hook counts the game's frames, so every update is one
  // more without a frame, and the map never shows.
  EXPECT_EQ(m.atPump, (std::vector<int>{start + 1, start + 2, start + 3}));
  EXPECT_EQ(activeMinimap->published.visible, 0);
  m.machine.reset();
  EXPECT_EQ(activeMinimap, nullptr) << "the machine's minimap goes with it";
}

}  // namespace
