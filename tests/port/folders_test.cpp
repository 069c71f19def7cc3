#include "port/folders.h"

#include <gtest/gtest.h>

TEST(Folders, BaseFolderIsAboveABuildFolder) {
  struct Case {
    const char* program;
    const char* programFolder;
    const char* base;
  };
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
