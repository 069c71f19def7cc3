/*
 * Windows answers for the program's own path, the user-interface language and local calendar time.
 */
#include "platform/system.h"

#include <ctime>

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
    // A result equal to the buffer size means the name was cut off, so the buffer doubles, 260 to
    // 520 and on, until it fits.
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
  // Empty for every other language.
  return {};
}

bool localCalendarTime(std::int64_t seconds, CalendarTime& out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // False when the seconds cannot be converted, and out is then left unchanged.
  if (localtime_s(&tm, &t) != 0) return false;
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace platform
