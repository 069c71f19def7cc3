// The Setup program: finds the setup script beside itself (or one folder up)
// and starts Windows PowerShell on it, without waiting for it.
#include <windows.h>

#include <string>
#include <utility>

#include "setup/messages.h"
#include "setup/script_paths.h"

namespace {

int fail(const wchar_t* message) {
  MessageBoxW(nullptr, message, setup::kCaption, MB_ICONERROR);
  return 1;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The script's path, or an empty string when it is in neither place (or the
// launcher's own path cannot be had whole).
std::wstring findScript() {
  wchar_t program[setup::kProgramPathCapacity];
  DWORD length = GetModuleFileNameW(nullptr, program, setup::kProgramPathCapacity);
  if (!setup::programPathWhole(length)) return {};
  std::wstring folder = setup::launcherFolder({program, length});
  for (std::wstring& candidate : setup::scriptCandidates(folder)) {
    if (exists(candidate)) return std::move(candidate);
  }
  return {};
}

// Windows PowerShell of this system, named by its full path; empty when the
// system folder cannot be told.
std::wstring powershellProgram() {
  wchar_t system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return setup::systemPowershell({system, length});
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring script = findScript();
  if (script.empty()) return fail(setup::kScriptMissingMessage);

  std::wstring program = powershellProgram();
  std::wstring commandLine = setup::powershellCommandLine(script);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (program.empty() || !CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return fail(setup::kPowershellFailedMessage);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}
