// The program's icon as the program makes it: the --make-icon tool, and the
// icon drawn beside the program at a window's start when it is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"
#include "support/icon_disc.h"
#include "support/icon_model.h"
#include "support/icon_tools.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fileText;
using testing_support::fixture;
using testing_support::runCommand;
using testing_support::runProgram;
using testing_support::shellQuote;
using testing_support::TempDir;

namespace {

constexpr const char* kWindowError =
    "\nentry: 0x00100000\n\nerror: cannot create the game window: no display (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless\n";

std::filesystem::path squareDisc(const TempDir& dir) {
  return testing_support::iconDisc(dir, testing_support::fileDataWith(testing_support::squareIconModel().bytes()));
}

}  // namespace

TEST(ProgramIcon, MakeIconWritesTheIconAndEnds) {
  TempDir dir;
  const std::filesystem::path disc = squareDisc(dir);
  const auto run = runProgram({disc.string(), "--make-icon", "out.ico", "--recompile", "l", "d"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(run.output.ends_with("\nentry: 0x00100000\n\n")) << run.output;
  EXPECT_EQ(testing_support::IconTools().listing(dir / "out.ico"), testing_support::kFourIconEntries);
}

TEST(ProgramIcon, MakeIconFailureIsAToolError) {
  TempDir dir;
  const std::filesystem::path disc = squareDisc(dir);
  const std::filesystem::path out = dir / "missing" / "out.ico";
  const auto run = runProgram({disc.string(), "--make-icon", out.string()}, dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.ends_with("\nentry: 0x00100000\n\nerror: could not write " + out.string() + "\n"))
      << run.output;
}

TEST(ProgramIcon, AWindowDrawsAMissingIconBesideTheProgramAndLeavesOneThatExists) {
  // A copy of the program in a folder of its own: the icon goes beside it.
  TempDir dir;
  const std::filesystem::path program = dir / "velmire";
  std::filesystem::copy_file(VELMIRE_PROGRAM, program);
  const std::filesystem::path disc = squareDisc(dir);
  const std::filesystem::path icon = dir / "morvaine.ico";
  auto start = [&](const std::vector<std::string>& args) {
    std::string command = "cd " + shellQuote(dir.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                          shellQuote(program.string());
    for (const std::string& a : args) command += " " + shellQuote(a);
    return runCommand(command + " 2>/dev/null </dev/null");
  };

  // Without a window no icon is drawn; nor is one from a disc without the model,
  // and start-up goes on all the same.
  auto run = start({disc.string(), "--headless", "--max", "1000"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  run = start({fixture("demo.iso").string()});
  EXPECT_TRUE(run.output.ends_with(kWindowError)) << run.output;
  EXPECT_FALSE(std::filesystem::exists(icon));

  run = start({disc.string()});
  EXPECT_TRUE(run.output.ends_with(kWindowError)) << run.output;
  EXPECT_EQ(testing_support::IconTools().listing(icon), testing_support::kFourIconEntries);

  std::filesystem::resize_file(icon, 10);
  run = start({disc.string()});
  EXPECT_TRUE(run.output.ends_with(kWindowError)) << run.output;
  EXPECT_EQ(std::filesystem::file_size(icon), 10u);
}
