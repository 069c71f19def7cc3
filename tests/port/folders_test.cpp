/*
 * Tests foldersOf and createFramesFolder. foldersOf derives the program folder and base folder
 * from the program's path, stepping over a parent named exactly "build", and places velmire.ini in
 * the base. createFramesFolder makes the frames folder with its parents, accepts one that exists,
 * and reports failure with the path and a reason.
 */
#include "port/folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

TEST(Folders, BaseFolderIsAboveABuildFolder) {
  struct Case {
    const char* program;
    const char* programFolder;
    const char* base;
  };
  // Only the lower-case name "build" is stepped over; "Build" and "build-2" are taken as the base
  // themselves.
  const Case cases[] = {
      {"/games/velmire/velmire", "/games/velmire", "/games/velmire"},
      {"/games/velmire/build/velmire", "/games/velmire/build", "/games/velmire"},
      {"/games/velmire/Build/velmire", "/games/velmire/Build", "/games/velmire/Build"},
      {"/games/build-2/velmire", "/games/build-2", "/games/build-2"},
  };
  for (const Case& c : cases) {
    Folders f = foldersOf(c.program);
    EXPECT_EQ(f.program, c.programFolder);
    EXPECT_EQ(f.base, c.base);
    EXPECT_EQ(f.settingsFile, std::filesystem::path(c.base) / "velmire.ini");
  }
}

TEST(Folders, TheFramesFolderIsMadeWithItsParentsOrItsFailureSaid) {
  testing_support::TempDir dir;
  std::string error;
  EXPECT_TRUE(createFramesFolder(dir / "a" / "program", error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "program" / "frames"));
  EXPECT_TRUE(createFramesFolder(dir / "a" / "program", error)) << "one that exists is fine";

  // A plain file named frames blocks the folder. The error must carry the path prefix followed by
  // a non-empty reason.
  std::ofstream(dir / "frames") << "a file in its place";
  EXPECT_FALSE(createFramesFolder(dir.path(), error));
  EXPECT_TRUE(error.starts_with("cannot create the frames folder " + (dir / "frames").string() + ": ")) << error;
  EXPECT_GT(error.size(), ("cannot create the frames folder " + (dir / "frames").string() + ": ").size());
}
