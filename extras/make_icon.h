#pragma once
// The program's icon, drawn from the game's memory-card icon on the disc: the
// model rendered twice, box-filtered to 256, 48, 32 and 16 pixels and written
// as a Windows icon file.
#include <filesystem>
#include <string>

class Iso9660;

// Where the program keeps its icon: "morvaine.ico" beside the executable.
std::filesystem::path iconPathFor(const std::filesystem::path& program);
// The same for the running program; empty when the system cannot tell its path.
std::filesystem::path iconPath();

// Writes the icon file at `path` whole (through a temporary file beside it and
// a rename), or fails with a message and leaves an older file as it was.
bool makeIcon(Iso9660& iso, const std::filesystem::path& path, std::string& message);
