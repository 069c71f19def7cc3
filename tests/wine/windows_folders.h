#pragma once
// Folders the Wine lane's tests name: the system folder, and files of the
// Linux build as Wine sees them.
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <string>

namespace wine_lane {

inline std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The system folder; empty when the system cannot tell it.
inline std::wstring systemFolder() {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(folder, length);
}

// Windows PowerShell where a Windows system keeps it.
inline std::filesystem::path systemPowershell() {
  return systemFolder() + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

// A file of the Linux build (a UTF-8 path) as Wine names it: drive Z: is the
// Linux root.
inline std::filesystem::path linuxFile(const char* path) {
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), static_cast<int>(wide.size()));
  wide.pop_back();
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
  return L"Z:" + wide;
}

}  // namespace wine_lane
