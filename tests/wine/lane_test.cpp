// The Wine lane itself: the tests run as Windows programs, in a prefix that
// Wine made with its usual system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "wine/windows_folders.h"

using wine_lane::lower;
using wine_lane::systemFolder;
using wine_lane::systemPowershell;

TEST(WineLane, RunsInAWindowsSystemWithDrivesAndASystemFolder) {
  std::wstring system = lower(systemFolder());
  EXPECT_EQ(system, L"c:\\windows\\system32");
  wchar_t program[1040];
  DWORD length = GetModuleFileNameW(nullptr, program, 1040);
  ASSERT_GT(length, 3u);
  EXPECT_EQ(std::wstring(program + 1, 2), L":\\") << "a drive-letter path";
}

// The launcher's tests replace this file in a prefix of their own.
TEST(WineLane, PrefixHoldsAPowershellInTheSystemFolder) {
  EXPECT_TRUE(std::filesystem::is_regular_file(systemPowershell())) << systemPowershell().string();
}
