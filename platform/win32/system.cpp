#include "platform/system.h"

#include <windows.h>

namespace platform {

std::filesystem::path programPath(std::error_code& ec) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
      return {};
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string uiLanguage() {
  // Primary language identifiers of the languages the program has texts for.
  constexpr WORD kPrimaryEnglish = 0x09;
  constexpr WORD kPrimaryPortuguese = 0x16;
  WORD primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  if (primary == kPrimaryPortuguese) return "pt";
  if (primary == kPrimaryEnglish) return "en";
  return {};
}

}  // namespace platform
