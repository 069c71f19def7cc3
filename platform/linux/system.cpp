/*
 * Answers three questions about the system: the running program's path through the /proc/self/exe
 * link, the interface language from the locale variables, and a count of seconds turned into local
 * calendar fields.
 */
#include "platform/system.h"

#include <ctime>

#include <cctype>
#include <cstdlib>

namespace platform {

std::filesystem::path programPath(std::error_code& ec) {
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self;
}

std::string uiLanguage() {
  // The same precedence gettext uses for message texts.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string code;
    // Only the leading letters count, lowered: "pt_BR.UTF-8" gives "pt".
    for (const char* c = value; *c != '\0' && std::isalpha(static_cast<unsigned char>(*c)); ++c)
      code += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (code == "c" || code == "posix") return "en";
    return code;
  }
  return {};
}

bool localCalendarTime(std::int64_t seconds, CalendarTime& out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  // struct tm counts years from 1900 and months from 0.
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

}  // namespace platform
