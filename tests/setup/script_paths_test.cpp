// The launcher's paths and PowerShell command line, worked out without Windows.
#include "setup/script_paths.h"

#include <gtest/gtest.h>

#include <string>

using setup::launcherFolder;
using setup::powershellCommandLine;
using setup::programPathWhole;
using setup::scriptCandidates;
using setup::systemPowershell;

// Each row pairs a launcher path with the folder launcherFolder must return, which is the text
// before whichever '\\' or '/' comes last. A path with no separator, such as "Setup.exe" or the
// empty one, comes back whole. For example, "C:\\Setup.exe" is cut at index 2, leaving "C:".
TEST(SetupScriptPaths, FolderEndsBeforeTheLastSeparatorOfEitherKind) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
  };
  const Case cases[] = {
      {L"C:\\Games\\Morvaine\\Setup.exe", L"C:\\Games\\Morvaine"},
      {L"C:/Games/Morvaine/Setup.exe", L"C:/Games/Morvaine"},
      {L"C:\\Games/Morvaine\\Setup.exe", L"C:\\Games/Morvaine"},
      {L"C:/Games\\Morvaine/Setup.exe", L"C:/Games\\Morvaine"},
      {L"C:\\Setup.exe", L"C:"},
      {L"\\\\?\\C:\\Games\\Setup.exe", L"\\\\?\\C:\\Games"},
      {L"\\\\server\\share\\Setup.exe", L"\\\\server\\share"},
      {L"Setup.exe", L"Setup.exe"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(launcherFolder(c.path), c.folder) << c.path;
}

// The system answers a path too long for the buffer with the buffer's whole
// length and a cut path; it fails with 0.
TEST(SetupScriptPaths, APathThatFillsTheBufferOrIsMissingCountsAsNone) {
  struct Case {
    size_t length;
    bool whole;
  };
  // Going by these cases, 1040 is the length that counts as a filled buffer. Every length from 1
  // to 1039 is a whole path, and 0 is a failed call.
  const Case cases[] = {{0, false}, {1, true}, {1039, true}, {1040, false}};
  for (const Case& c : cases) EXPECT_EQ(programPathWhole(c.length), c.whole) << c.length;
}

TEST(SetupScriptPaths, BesideTheLauncherFirstThenOneFolderUpWithTheDotsKept) {
  // Index 0 is the script beside the launcher and index 1 is one folder up. The ".." is appended
  // as text and never resolved against the folder.
  auto candidates = scriptCandidates(L"D:\\Morvaine\\bin");
  EXPECT_EQ(candidates[0], L"D:\\Morvaine\\bin\\tools\\setup\\setup.ps1");
  EXPECT_EQ(candidates[1], L"D:\\Morvaine\\bin\\..\\tools\\setup\\setup.ps1");
}

TEST(SetupScriptPaths, CommandLineRunsTheScriptHiddenWithoutProfileOrPolicy) {
  EXPECT_EQ(powershellCommandLine(L"D:\\Morvaine\\tools\\setup\\setup.ps1"),
            L"powershell.exe -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File "
            L"\"D:\\Morvaine\\tools\\setup\\setup.ps1\"");
}

// Spaces, letters outside ASCII and the kept ".." reach the command line as
// they are, between its only two quotes.
TEST(SetupScriptPaths, ScriptPathStandsUnchangedBetweenTheQuotes) {
  const std::wstring folders[] = {
      L"C:\\Users\\Ana Maria\\Downloads\\Instala\u00e7\u00e3o do jogo",
      L"C:\\\u30b2\u30fc\u30e0",
      L"E:",
  };
  for (const std::wstring& folder : folders) {
    for (const std::wstring& script : scriptCandidates(folder)) {
      std::wstring line = powershellCommandLine(script);
      size_t open = line.find(L'"');
      size_t close = line.rfind(L'"');
      ASSERT_NE(open, std::wstring::npos);
      // The first quote found after the opening one must be the last quote. A third quote, such as
      // one inside the path, would be found earlier and fail this check.
      ASSERT_EQ(line.find(L'"', open + 1), close) << "more than two quotes";
      // The closing quote must be the line's last character, so nothing may follow the script
      // path.
      EXPECT_EQ(close, line.size() - 1);
      EXPECT_EQ(line.substr(open + 1, close - open - 1), script);
      // "powershell.exe " is 15 characters long, so the line must begin with the bare executable
      // name rather than a full path.
      EXPECT_EQ(line.substr(0, 15), L"powershell.exe ");
    }
  }
}

// The system folder's letter case is kept exactly as given, and the fixed PowerShell subpath is
// appended to it.
TEST(SetupScriptPaths, SystemPowershellLiesInsideTheSystemFolder) {
  EXPECT_EQ(systemPowershell(L"C:\\windows\\system32"),
            L"C:\\windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe");
}
