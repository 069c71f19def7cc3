/*
 * Builds the wide-character paths and the command line the launcher needs by plain concatenation,
 * with no file-system access. It derives the launcher's folder from its own path, the two script
 * locations under that folder, PowerShell's command line and PowerShell's path under a given
 * system folder.
 */
#include "setup/script_paths.h"

namespace setup {
namespace {

constexpr std::wstring_view kBesideLauncher = L"\\tools\\setup\\setup.ps1";
constexpr std::wstring_view kOneFolderUp = L"\\..\\tools\\setup\\setup.ps1";
constexpr std::wstring_view kPowershellStart =
    L"powershell.exe -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -File \"";
constexpr std::wstring_view kPowershellInSystem = L"\\WindowsPowerShell\\v1.0\\powershell.exe";

// Reserves the full length once, so the two appends never reallocate.
std::wstring joined(std::wstring_view head, std::wstring_view tail) {
  std::wstring text;
  text.reserve(head.size() + tail.size());
  text.append(head).append(tail);
  return text;
}

}  // namespace

std::wstring launcherFolder(std::wstring_view programPath) {
  // Either separator counts, whichever comes last: "C:\a/b\Setup.exe" gives "C:\a/b".
  size_t separator = programPath.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos) return std::wstring(programPath);
  return std::wstring(programPath.substr(0, separator));
}

std::array<std::wstring, 2> scriptCandidates(std::wstring_view folder) {
  return {joined(folder, kBesideLauncher), joined(folder, kOneFolderUp)};
}

std::wstring powershellCommandLine(std::wstring_view script) {
  // The script path is wrapped in quotes as given, so spaces in it stay one argument.
  return joined(kPowershellStart, script) + L'"';
}

std::wstring systemPowershell(std::wstring_view systemFolder) {
  return joined(systemFolder, kPowershellInSystem);
}

}  // namespace setup
