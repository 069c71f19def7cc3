// --replay as a player gives it: the replay's card restored beside the
// program, or, for a replay that cannot be read, a start-up error that
// touches no card folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::folderFiles;

// A copy of the program in dir/"build": its program folder is dir/"build" and
// its base folder, with the user's card, dir itself.
struct ProgramCopy {
  // Declared before program so it is constructed first, since the program path is built from it;
  // reordering these members would read an unmade TempDir.
  TempDir dir;
  fs::path program = dir / "build/velmire";

  // Seeds a user card and a previous replay's card so each test can check whether the run left
  // them alone or replaced them.
  ProgramCopy() {
    fs::create_directories(program.parent_path());
    fs::copy_file(VELMIRE_PROGRAM, program);
    dir.write("memcard/card0/mine.dat", "the user's save");
    dir.write("build/replay-memcard/last.dat", "the last replay's card");
  }

  // Runs from dir so relative replay paths like gone.txt and runs/run.txt resolve there, with both
  // display variables unset and stderr and stdin cut off.
  testing_support::ProgramRun run(const std::vector<std::string>& args) {
    using testing_support::shellQuote;
    std::string command = "cd " + shellQuote(dir.path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                          shellQuote(program.string());
    for (const std::string& a : args) command += " " + shellQuote(a);
    return testing_support::runCommand(command + " 2>/dev/null </dev/null");
  }
};

TEST(ProgramReplay, AReplayThatCannotBeReadEndsTheProgramAndTouchesNoCard) {
  ProgramCopy p;
  // A card folder named after the missing replay, so the test shows that even a matching snapshot
  // is not copied when the replay cannot be read.
  p.dir.write("gone-memcard/card0/x.dat", "the snapshot of a replay that is gone");
  const auto userCard = folderFiles(p.dir / "memcard");
  const auto replayCard = folderFiles(p.dir / "build/replay-memcard");
  const auto run = p.run({testing_support::fixture("demo.iso").string(), "--headless", "--replay", "gone.txt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.ends_with("\nerror: cannot read the replay gone.txt: No such file or directory\n")) << run.output;
  EXPECT_EQ(run.output.find("replaying"), std::string::npos) << run.output;
  EXPECT_EQ(folderFiles(p.dir / "memcard"), userCard);
  EXPECT_EQ(folderFiles(p.dir / "build/replay-memcard"), replayCard);
}

TEST(ProgramReplay, AReplayRunsOnItsRestoredCard) {
  ProgramCopy p;
  // Two controller lines after the header, which the report counts as 2 controller changes.
  p.dir.write("runs/run.txt", "clock 5\nsprint\n1 8 80 80 80 80\n2 0 80 80 80 80\n");
  // The snapshot lives beside the replay as run-memcard; afterwards replay-memcard holds only
  // then.dat, so last.dat was replaced rather than merged.
  p.dir.write("runs/run-memcard/card0/then.dat", "the card as the recording found it");
  const auto userCard = folderFiles(p.dir / "memcard");
  const auto run =
      p.run({testing_support::fixture("demo.iso").string(), "--headless", "--replay", "runs/run.txt", "--frames", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("\nreplaying 2 controller changes from runs/run.txt\n"), std::string::npos) << run.output;
  EXPECT_EQ(folderFiles(p.dir / "build/replay-memcard"),
            (std::map<std::string, std::string>{{"card0/then.dat", "the card as the recording found it"}}));
  EXPECT_EQ(folderFiles(p.dir / "memcard"), userCard);
}

}  // namespace
