// The machine's window-mode parts and its teardown: the audio output goes
// first, then the window, the graphics side, the recording and the sound
// stores, the SIF link, the kernel and the Cpu.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "iop/spu2.h"
#include "port/machine.h"
#include "port/stats_provider.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using Log = std::vector<std::string>;

// What the window and the sound device saw of the machine when they went.
struct Teardown {
  // Names in destruction order, pushed by the window and the sound device as they go.
  Log log;
  // Set only after the Machine is built, so the window's destructor can read the members still
  // alive.
  Machine* machine = nullptr;
  // Uses onImrWrite being set in the Memory as the sign that the graphics side is still hooked in.
  // The last test checks that it is unset once the machine is gone.
  bool graphicsUpAtWindow = false;
  bool recordingOpenAtWindow = false;
};

class LoggedWindow final : public GameWindow {
public:
  explicit LoggedWindow(Teardown& t) : t_(t) {}
  // Runs while the Machine is being destroyed. Only members declared before the window are still
  // whole, which is what the two flags probe.
  ~LoggedWindow() override {
    t_.log.push_back("window");
    // The Machine's members not yet destroyed are still whole.
    t_.graphicsUpAtWindow = static_cast<bool>(t_.machine->memory.timers.onImrWrite);
    t_.recordingOpenAtWindow = t_.machine->input.recorder.isOpen();
  }
  void present(std::span<const u32>, u32, u32) override {}
  void pumpMessages() override {}
  bool gone() const override { return false; }

private:
  Teardown& t_;
};

class LoggedDevice final : public platform::AudioDevice {
public:
  explicit LoggedDevice(Log& log) : log_(log) {}
  // Logged when the audio output is destroyed, so its place before "window" in the log shows the
  // order.
  ~LoggedDevice() override { log_.push_back("audio"); }

private:
  Log& log_;
};

struct WindowMachine {
  Memory memory;
  RunOptions options;
  Iso9660 disc;
  ElfImage elf;
  std::unique_ptr<Machine> machine;

  // Window mode by default, since only then are the window and the audio device made.
  // interpreterOnly stops libraries from being looked for.
  WindowMachine(Teardown& t, const std::filesystem::path& folder, bool headless = false) {
    options.headless = headless;
    options.interpreterOnly = true;
    std::string error;
    EXPECT_TRUE(loadElf(testing_support::fileBytes(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "demo-boot.elf"),
                        memory, elf, error))
        << error;
    MachineInput input;
    input.makeWindow = [&t](PadInput&, int, int) { return std::make_unique<LoggedWindow>(t); };
    // The factory ignores the format and the fill function and hands back a device that only logs
    // its end.
    input.audioDevice = [&t](const platform::AudioFormat&, platform::AudioFill) {
      return std::make_unique<LoggedDevice>(t.log);
    };
    machine = std::make_unique<Machine>(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc, folder / "base",
                                        folder / "program", std::move(input));
    // Set after make_unique returns, so the pointer is never read during construction.
    t.machine = machine.get();
  }
};

// Turns a member's address into an integer so EXPECT_GT can compare declaration order.
std::uintptr_t at(const void* member) { return reinterpret_cast<std::uintptr_t>(member); }

TEST(MachineTeardown, AudioThenWindowThenGraphicsThenTheRecordingThenSifKernelAndCpu) {
  TempDir dir;
  Teardown t;
  WindowMachine w(t, dir.path());
  Machine& m = *w.machine;
  ASSERT_TRUE(m.audio.isOpen());
  ASSERT_NE(m.frame.window, nullptr);
  ASSERT_TRUE(m.input.recorder.isOpen());
  // Members go in the reverse order of their declaration, which is the order
  // of their addresses.
  EXPECT_GT(at(&m.audio), at(&m.window));
  EXPECT_GT(at(&m.window), at(&m.graphics));
  EXPECT_GT(at(&m.graphics), at(&m.input));
  EXPECT_GT(at(&m.input), at(&m.wav));
  EXPECT_GT(at(&m.wav), at(&m.samples));
  EXPECT_GT(at(&m.samples), at(&m.sif));
  EXPECT_GT(at(&m.sif), at(&m.kernel));
  EXPECT_GT(at(&m.kernel), at(&m.profile));
  EXPECT_GT(at(&m.profile), at(&m.cpu));
  w.machine.reset();
  // Only the two logging parts write here. "audio" before "window" shows the audio output went
  // first.
  EXPECT_EQ(t.log, (Log{"audio", "window"}));
  EXPECT_TRUE(t.graphicsUpAtWindow) << "the window goes before the graphics side";
  EXPECT_TRUE(t.recordingOpenAtWindow) << "the recording is closed after the window";
  // The Memory outlives the machine, so the unset hook shows the graphics side unhooked itself on
  // the way out.
  EXPECT_FALSE(static_cast<bool>(w.memory.timers.onImrWrite)) << "the graphics side went with the machine";
}

TEST(MachineTeardown, WindowModeHasTheStatisticsProviderUntilTheMachineGoes) {
  TempDir dir;
  Teardown t;
  WindowMachine w(t, dir.path());
  // While a window-mode machine exists, the provider gives four busy times in seconds, one per
  // thread or device.
  const std::vector<double> seconds = readStatsProvider();
  ASSERT_EQ(seconds.size(), 4u) << "main thread, VU1 thread, GS thread, graphics card";
  EXPECT_GT(seconds[0], 0.0) << "the main thread built the machine";
  EXPECT_EQ(seconds[3], 0.0) << "the CPU draws";
  w.machine.reset();
  // The provider goes with the machine, and a read then gives nothing.
  EXPECT_TRUE(readStatsProvider().empty());
}

TEST(MachineTeardown, HeadlessKeepsTheSoundOnlyForWav) {
  // Without a wav path the SPU2 keeps no samples and the frame has no wav writer; with one, both
  // point at the machine's stores.
  for (const bool wav : {false, true}) {
    TempDir dir;
    Teardown t;
    Memory memory;
    RunOptions options;
    options.headless = true;
    options.interpreterOnly = true;
    if (wav) options.wavPath = dir / "out.wav";
    Iso9660 disc;
    ElfImage elf;
    std::string error;
    ASSERT_TRUE(loadElf(testing_support::fileBytes(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "demo-boot.elf"),
                        memory, elf, error));
    // No MachineInput is passed, so the machine gets no window: frame.window stays null in both
    // cases.
    Machine m(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc, dir / "base", dir / "program");
    EXPECT_EQ(m.sif.spu2->output, wav ? &m.samples : nullptr) << wav;
    EXPECT_EQ(m.wav.has_value(), wav);
    EXPECT_EQ(m.frame.wav, wav ? &*m.wav : nullptr);
    EXPECT_EQ(m.frame.window, nullptr);
    // The frames folder is under the program folder whether or not a wav is written.
    EXPECT_EQ(m.frame.framesFolder, dir / "program" / "frames");
  }
}

}  // namespace
