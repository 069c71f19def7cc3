// Where the player's program comes from: run.sh builds it in the project and
// starts it where the player is; the release builds put it in build/, the
// folder whose parent keeps the player's settings and memory card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    // The program is the first output of its link rule; an import library may follow it.
    const std::string wanted = "build " + (kSource / "build" / name).string();
    for (size_t at = rules.find(wanted); at != std::string::npos; at = rules.find(wanted, at + 1)) {
      const char next = at + wanted.size() < rules.size() ? rules[at + wanted.size()] : '\0';
      if (next == ':' || next == ' ') return (kSource / "build" / name).string();
    }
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

// The layer check the build runs over the console's folders: an include from a
// layer above stops it and names the line; includes from below pass.
TEST(BuildLayout, IncludeCheckStopsAtAnIncludeFromALayerAbove) {
  TempDir dir;
  const std::filesystem::path clean = dir / "clean.cpp", upward = dir / "upward.h", list = dir / "files.txt";
  std::ofstream(clean) << "#include \"disc/iso9660.h\"\n#include \"common/types.h\"\n// #include \"port/x.h\"\n";
  std::ofstream(upward) << "#include <vector>\n  #  include \"port/machine.h\"\n";
  const auto check = [&](const std::vector<std::filesystem::path>& files) {
    std::ofstream out(list);
    for (const auto& file : files) out << file.string() << "\n";
    out.close();
    return runCommand("cmake -DLIST=" + shellQuote(list.string()) + " '-DFORBID=port|extras' -DSTAMP=" +
                      shellQuote((dir / "stamp").string()) + " -P " +
                      shellQuote((kSource / "cmake/check_includes.cmake").string()) + " 2>&1");
  };

  const auto passed = check({clean});
  EXPECT_EQ(passed.exitCode, 0) << passed.output;
  EXPECT_TRUE(std::filesystem::exists(dir / "stamp"));
  std::filesystem::remove(dir / "stamp");

  const auto stopped = check({clean, upward});
  EXPECT_NE(stopped.exitCode, 0);
  EXPECT_NE(stopped.output.find(upward.string() + ": #  include \"port/machine.h\""), std::string::npos)
      << stopped.output;
  EXPECT_EQ(stopped.output.find("clean.cpp"), std::string::npos) << stopped.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "stamp"));
}

// How the build places a recompiled-code library beside the program: its
// marker goes first and comes back last, the library replaces the old one
// in one rename. A failed copy leaves the old library, without a marker.
TEST(BuildLayout, APlacedLibraryGetsItsMarkerOnlyWhenWhole) {
  TempDir dir;
  const std::filesystem::path destination = dir / "bin", library = destination / "velmire_game_hot.so",
                              marker = destination / "velmire_game_hot.ready";
  std::filesystem::create_directories(dir / "built");
  std::filesystem::create_directories(destination);
  std::ofstream(library) << "old";
  std::ofstream(marker) << "\n";
  const auto place = [&](const std::filesystem::path& built) {
    return runCommand("cmake -DLIBRARY=" + shellQuote(built.string()) + " -DDESTINATION=" +
                      shellQuote(destination.string()) + " -DMARKER=" + shellQuote(marker.string()) + " -P " +
                      shellQuote((kSource / "cmake/place_recompiled_library.cmake").string()) + " 2>&1");
  };

  EXPECT_NE(place(dir / "built/velmire_game_hot.so").exitCode, 0);  // not built
  EXPECT_EQ(fileText(library), "old");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(destination / "velmire_game_hot.so.tmp"));

  std::ofstream(dir / "built/velmire_game_hot.so") << "new";
  const auto placed = place(dir / "built/velmire_game_hot.so");
  EXPECT_EQ(placed.exitCode, 0) << placed.output;
  EXPECT_EQ(fileText(library), "new");
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(std::filesystem::exists(destination / "velmire_game_hot.so.tmp"));
}
