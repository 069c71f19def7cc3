#pragma once
// Facts about the running program and its user.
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

}  // namespace platform
