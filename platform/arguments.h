#pragma once
// The program's command line as the system passed it, and the paths it names.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments after the program's own name: on Windows the wide command line
// in UTF-8, so that no name is lost to a narrow code page; on Linux argv's
// bytes as they are.
std::vector<std::string> commandArguments(int argc, char** argv);

// The path an argument from commandArguments names: built from UTF-8 (UTF-16
// inside) on Windows, from the bytes on Linux.
std::filesystem::path argumentPath(std::string_view argument);

}  // namespace platform
