// Where the player's program comes from: run.sh builds it in the project and
// starts it where the player is; the release builds put it in build/, the
// folder whose parent keeps the player's settings and memory card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_dir.h"

using testing_support::fileText;
using testing_support::runCommand;
using testing_support::shellQuote;
using testing_support::TempDir;

namespace {

const std::filesystem::path kSource = VELMIRE_SOURCE_DIR;

void writeScript(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n" << text;
  chmod(file.c_str(), 0755);
}

// The folder the release program of a preset is built into, from the build
// rules of a configure in a folder of its own (nothing is built).
std::string configuredProgram(const std::string& preset, const std::filesystem::path& binary) {
  const std::string configure = "cd " + shellQuote(kSource.string()) + " && cmake --preset " + preset + " -B " +
                                shellQuote(binary.string()) +
                                " -DVELMIRE_TESTS=OFF -DVELMIRE_BENCH=OFF >/dev/null 2>&1";
  if (runCommand(configure).exitCode != 0) return "configure failed";
  const std::string rules = fileText(binary / "build.ninja");
  for (const char* name : {"velmire.exe", "velmire"}) {
    const std::string wanted = "build " + (kSource / "build" / name).string() + ":";
    if (rules.find(wanted) != std::string::npos) return (kSource / "build" / name).string();
  }
  return "no program in build/";
}

}  // namespace

TEST(BuildLayout, RunScriptBuildsInTheProjectAndRunsInTheCallersFolder) {
  TempDir dir;
  const std::filesystem::path repo = dir / "project", caller = dir / "games/mine";
  std::filesystem::create_directories(caller);
  std::filesystem::create_directories(repo);
  std::filesystem::copy_file(kSource / "run.sh", repo / "run.sh");
  // Stand-ins that note where they ran: the tools the script builds with, and
  // the program, which prints its folder and arguments.
  const std::filesystem::path log = dir / "steps.log";
  writeScript(repo / "tools/install-deps.sh", "pwd >> " + shellQuote(log.string()) + "\n");
  writeScript(dir / "bin/cmake", "pwd >> " + shellQuote(log.string()) + "\n");
  writeScript(repo / "build/velmire", "pwd\nfor a in \"$@\"; do echo \"$a\"; done\n");

  const auto run = runCommand("cd " + shellQuote(caller.string()) + " && PATH=" + shellQuote((dir / "bin").string()) +
                              ":\"$PATH\" " + shellQuote((repo / "run.sh").string()) +
                              " 'my disc.iso' --headless 2>/dev/null");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, caller.string() + "\nmy disc.iso\n--headless\n");
  const std::string built = repo.string() + "\n";
  EXPECT_EQ(fileText(log), built + built + built);  // install-deps, configure, build
}

TEST(BuildLayout, ReleaseBuildsPutTheProgramInTheBuildFolder) {
  TempDir dir;
  EXPECT_EQ(configuredProgram("release", dir / "release"), (kSource / "build/velmire").string());
  EXPECT_EQ(configuredProgram("windows", dir / "windows"), (kSource / "build/velmire.exe").string());
}
