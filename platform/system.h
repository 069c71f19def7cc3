#pragma once
// Facts about the running program and its user.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// The absolute path of the running program's own file; empty with ec set when
// the system cannot tell.
std::filesystem::path programPath(std::error_code& ec);

// The user's interface language as a lower-case ISO 639-1 code ("pt", "en", ...);
// empty when unknown.
std::string uiLanguage();

// A moment in the host's local calendar.
struct CalendarTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Local calendar time of `seconds` since 1970 in the host's time zone; false
// when the system cannot convert it.
bool localCalendarTime(std::int64_t seconds, CalendarTime& out);

}  // namespace platform
