// The machine's input as the program entry hands it over: a replay's clock,
// card folder and switches; in window mode, the recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "disc/iso9660.h"
#include "ee/elf_loader.h"
#include "ee/memory.h"
#include "port/input_recording.h"
#include "port/machine.h"
#include "port/settings.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Builds a Machine over the demo ELF in headless or window mode, with the given input and folder.
// The Machine is declared last, so it is destroyed before the Memory, options, disc and image it
// was built with.
struct InputMachine {
  Memory memory;
  RunOptions options;
  Iso9660 disc;
  ElfImage elf;
  std::unique_ptr<Machine> machine;

  InputMachine(bool headless, MachineInput input, const std::filesystem::path& folder,
               void (*adjust)(RunOptions&) = nullptr) {
    options.headless = headless;
    options.interpreterOnly = true;  // no libraries looked for in the test's folder
    if (adjust != nullptr) adjust(options);
    std::string error;
    // A failed load is only an EXPECT, so the Machine is still built and the test goes on to
    // report its own checks.
    EXPECT_TRUE(loadElf(testing_support::fileBytes(std::filesystem::path(VELMIRE_FIXTURE_DIR) / "demo-boot.elf"),
                        memory, elf, error))
        << error;
    // The base and program folders sit inside the given folder. The tests look for the user's
    // cards under base/memcard and for new recordings under program/recordings.
    machine = std::make_unique<Machine>(memory, options, elf, "cdrom0:\\QRMT_582.19;1", disc, folder / "base",
                                        folder / "program", std::move(input));
  }
};

MachineInput replayOf(const char* text, const std::filesystem::path& cardFolder) {
  MachineInput input;
  input.replay = parseReplay(text);
  // The card folder is set after parsing and replaces whatever parseReplay put there.
  input.replay->cardFolder = cardFolder;
  return input;
}

TEST(MachineInput, AReplayGivesTheClockTheCardAndTheSwitches) {
  TempDir dir;
  // Stdout is captured around construction because the Machine prints the replay summary there.
  testing::internal::CaptureStdout();
  // The clock line sets rtcBase to 42 and "sprint" switches sprint on. The last line is the single
  // controller change, hence "1 controller changes" and a replay of size 1. With no attack-turn
  // line that switch stays off.
  InputMachine m(true, replayOf("clock 42\nsprint\n3 8 80 80 80 80\n", dir / "program/replay-memcard"), dir.path(),
                 [](RunOptions& o) { o.replayPath = "runs/run.txt"; });
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("replaying 1 controller changes from runs/run.txt\n"), std::string::npos) << output;
  Machine& machine = *m.machine;
  EXPECT_EQ(machine.sif.rtcBase, 42);
  EXPECT_EQ(machine.sif.memoryCardFolder, dir / "program/replay-memcard");
  EXPECT_FALSE(machine.hooks.attackTurnEnabled);
  EXPECT_TRUE(machine.hooks.sprintEnabled);
  EXPECT_EQ(machine.input.replay.size(), 1u);
  EXPECT_EQ(machine.frame.input, &machine.input);
  EXPECT_FALSE(machine.padInput.has_value()) << "headless has no live devices";
  EXPECT_FALSE(std::filesystem::exists(dir / "program/recordings")) << "a replay is not recorded";
}

TEST(MachineInput, TheCommandLineTurnsOnSwitchesARecordingWasMadeWithout) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // attackTurn from the command line turns the switch on though the replay has no such line, while
  // sprint stays off because the replay lacks it.
  InputMachine m(true, replayOf("clock 1\n", dir / "card"), dir.path(), [](RunOptions& o) {
    o.attackTurn = true;
    o.replayPath = "r.txt";
  });
  // The output is discarded; capturing only keeps it off the test log.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(m.machine->hooks.attackTurnEnabled);
  EXPECT_FALSE(m.machine->hooks.sprintEnabled);
}

TEST(MachineInput, AReplayWithoutAClockLineKeepsTheHostsTime) {
  TempDir dir;
  testing::internal::CaptureStdout();
  InputMachine m(true, replayOf("1 0 80 80 80 80\n", dir / "card"), dir.path());
  testing::internal::GetCapturedStdout();
  // With no clock line, rtcBase comes from the host clock in seconds since the epoch, which any
  // present time puts above this bound.
  EXPECT_GT(m.machine->sif.rtcBase, 1700000000);
}

TEST(MachineInput, HeadlessWithoutAReplayHasNoSwitchesAndNoRecording) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // An empty MachineInput has no replay, no controller function and no window factory.
  InputMachine m(true, {}, dir.path());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(m.machine->hooks.attackTurnEnabled);
  EXPECT_FALSE(m.machine->hooks.sprintEnabled);
  EXPECT_FALSE(m.machine->input.recorder.isOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "program/recordings"));
}

TEST(MachineInput, WindowModeRecordsWithTheSettingsSwitchesAndReadsTheDevices) {
  TempDir dir;
  // A save in the user's base card folder, which the recording is expected to copy beside itself.
  dir.write("base/memcard/card0/mine.dat", "the user's save");
  // settings() is shared by the whole process, so the two switches are saved here and put back at
  // the end for later tests.
  Settings& s = settings();
  const bool attackTurn = s.attackTurn, sprint = s.sprint;
  s.attackTurn = false;
  s.sprint = true;
  int reads = 0;
  MachineInput input;
  // The controller function counts its calls and reports false.
  input.controller = [&reads](platform::ControllerState&) {
    ++reads;
    return false;
  };
  testing::internal::CaptureStdout();
  {
    InputMachine m(false, std::move(input), dir.path());
    testing::internal::GetCapturedStdout();
    Machine& machine = *m.machine;
    EXPECT_FALSE(machine.hooks.attackTurnEnabled);
    EXPECT_TRUE(machine.hooks.sprintEnabled);
    ASSERT_TRUE(machine.padInput.has_value());
    EXPECT_EQ(machine.input.live, &*machine.padInput);
    ASSERT_TRUE(machine.input.recorder.isOpen());
    // The recording's name comes from rtcBase, so the file is found without knowing the host time.
    const std::string name = recordingName(machine.sif.rtcBase);
    const auto folder = dir / "program/recordings";
    // The header holds the clock and only the sprint switch, matching the settings set above
    // (sprint on, attack turn off).
    EXPECT_EQ(testing_support::fileText(folder / (name + ".txt")),
              "clock " + std::to_string(machine.sif.rtcBase) + "\nsprint\n");
    EXPECT_EQ(testing_support::fileText(folder / (name + "-memcard/card0/mine.dat")), "the user's save");
    // One read of the pad buttons goes through the controller function exactly once.
    machine.padInput->readPadButtons();
    EXPECT_EQ(reads, 1) << "the controller is read through the given function";
  }
  s.attackTurn = attackTurn;
  s.sprint = sprint;
}

}  // namespace
