#include "platform/arguments.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {

std::string utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<size_t>(n - 1));  // without the terminating NUL
  return text;
}

}  // namespace

std::vector<std::string> commandArguments(int argc, char** argv) {
  // argv went through the narrow code page, which loses every character it
  // lacks: read the wide command line instead.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    // Only when the system is out of memory; plain names still get through.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::filesystem::path argumentPath(std::string_view argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

}  // namespace platform
