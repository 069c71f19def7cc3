#pragma once
// Rewriting a file so that a crash, a power cut or a full disk at any moment
// leaves either the old file or the new one, never a cut one: the new bytes go
// to a temporary file beside the target, which then replaces it by a rename.
#include <filesystem>
#include <string_view>
#include <system_error>

// The temporary file of a target: its name with ".tmp" appended.
std::filesystem::path temporaryFileFor(const std::filesystem::path& target);

// First step: writes the bytes to the target's temporary file and flushes them
// to the storage device. On failure the temporary file is removed and the
// target is untouched.
bool writeTemporaryFile(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec);

// Second step: the temporary file replaces the target in one rename. On failure
// the temporary file is removed and the target is untouched.
bool replaceWithTemporaryFile(const std::filesystem::path& target, std::error_code& ec);

// Both steps. False with ec set when the target keeps its old contents.
bool replaceFileContents(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec);
