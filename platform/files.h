#pragma once
// Writing files so that they survive a crash: the data reaches the storage
// device before the file takes the place of an older one.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// The line end of a text file the player opens in an editor: CR LF on Windows,
// LF on Linux.
std::string_view textLineEnd();

// Creates or truncates the file, writes the bytes and waits until the system
// has put them on the storage device. False with ec set on any failure.
bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec);

// Renames `from` to `to`, replacing a file already at `to` in one step: anyone
// who opens `to`, also after a crash, finds either the old file or the new one.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

}  // namespace platform
