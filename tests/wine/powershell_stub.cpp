// Stands in for Windows PowerShell in the launcher's tests: writes its command
// line and its own path, as UTF-16 lines, to the file that VELMIRE_STUB_LOG
// names (whole: through a temporary file and a rename). With VELMIRE_STUB_GATE
// naming an event, it first waits for that event (30 s at most), so that a test
// can tell whether whoever started it waited for it.
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
  wchar_t value[1024];
  DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring log = variable(L"VELMIRE_STUB_LOG");
  if (log.empty()) return 2;
  std::wstring gate = variable(L"VELMIRE_STUB_GATE");
  if (!gate.empty()) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, gate.c_str());
    if (event) {
      WaitForSingleObject(event, 30000);
      CloseHandle(event);
    }
  }
  wchar_t self[1040];
  DWORD selfLength = GetModuleFileNameW(nullptr, self, 1040);
  std::wstring text = std::wstring(GetCommandLineW()) + L"\n" + std::wstring(self, selfLength) + L"\n";

  std::wstring temporary = log + L".part";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  bool ok = WriteFile(file, text.data(), bytes, &written, nullptr) && written == bytes;
  CloseHandle(file);
  if (!ok || !MoveFileExW(temporary.c_str(), log.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
